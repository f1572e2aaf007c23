#include "support/image_service_stand_in.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <openssl/evp.h>

#include <memory>

namespace korvane::test {

namespace {

    struct PkeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

    QByteArray agree(const QByteArray& privateKey, const QByteArray& publicKey)
    {
        const Pkey own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
            reinterpret_cast<const unsigned char*>(privateKey.constData()), 32));
        const Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
            reinterpret_cast<const unsigned char*>(publicKey.constData()), 32));
        if (!own || !peer)
            return {};
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new(own.get(), nullptr), &EVP_PKEY_CTX_free);
        size_t length = 32;
        QByteArray secret(32, '\0');
        if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0
            || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0
            || EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &length)
                <= 0)
            return {};
        return secret;
    }

    // RFC 5869 with an empty salt, one block: the service side's own implementation, through
    // Qt's HMAC rather than the client's code path.
    QByteArray hkdf32(const QByteArray& secret, const QByteArray& info)
    {
        const QByteArray prk = QMessageAuthenticationCode::hash(
            secret, QByteArray(32, '\0'), QCryptographicHash::Sha256);
        return QMessageAuthenticationCode::hash(
            info + QByteArray(1, '\x01'), prk, QCryptographicHash::Sha256);
    }

    HttpResponse json(int status, const QJsonObject& object)
    {
        return HttpResponse::withStatus(status,
            QJsonDocument(object).toJson(QJsonDocument::Compact),
            { { "Content-Type", "application/json" } });
    }

    HttpResponse refusal(int status, const QByteArray& code)
    {
        return json(status, QJsonObject { { u"error"_s, QString::fromLatin1(code) } });
    }

} // namespace

ImageServiceStandIn::ImageServiceStandIn(QByteArray servicePrivateKey, QByteArray label)
    : m_privateKey(std::move(servicePrivateKey))
    , m_publicKey(publicKeyOf(m_privateKey))
    , m_label(std::move(label))
    , m_expiresAt(QDateTime(QDate(2026, 1, 31), QTime(12, 0), Qt::UTC))
{
    server.setHandler([this](const HttpRequestRecord& request) { return answer(request); });
}

QByteArray ImageServiceStandIn::publicKeyOf(const QByteArray& privateKey)
{
    const Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
        reinterpret_cast<const unsigned char*>(privateKey.constData()), size_t(privateKey.size())));
    QByteArray out(32, '\0');
    size_t length = 32;
    if (!key
        || EVP_PKEY_get_raw_public_key(
               key.get(), reinterpret_cast<unsigned char*>(out.data()), &length)
            <= 0)
        return {};
    return out;
}

void ImageServiceStandIn::knowNode(const QString& nodeId, const QByteArray& publicKey)
{
    m_nodes.insert(nodeId, publicKey);
}

QByteArray ImageServiceStandIn::checkSignature(const HttpRequestRecord& request) const
{
    const QByteArray node = request.header("X-Node");
    const QByteArray timestamp = request.header("X-Ts");
    const QByteArray bodyHash = request.header("X-Sha256");
    const QByteArray signature = request.header("X-Sig");
    if (node.isEmpty() || timestamp.isEmpty() || bodyHash.isEmpty() || signature.isEmpty())
        return "bad_signature";
    const auto known = m_nodes.constFind(QString::fromUtf8(node));
    if (known == m_nodes.constEnd())
        return "node_unknown";
    if (bodyHash != QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex())
        return "bad_signature";
    const QByteArray key = hkdf32(agree(m_privateKey, *known), m_label);
    const QByteArray expected = QMessageAuthenticationCode::hash(
        "v1\n" + node + '\n' + timestamp + '\n' + bodyHash, key, QCryptographicHash::Sha256)
                                    .toHex();
    return signature == expected ? QByteArray() : QByteArray("bad_signature");
}

HttpResponse ImageServiceStandIn::answer(const HttpRequestRecord& request)
{
    const QString path = request.path();
    const QString api = u"/img/api/v1/"_s;
    if (!path.startsWith(api))
        return HttpResponse::withStatus(404, "no such path");
    const QString rest = path.mid(api.size());

    if (request.method == "DELETE") {
        const auto image = images.constFind(rest);
        if (image == images.constEnd() || request.header("X-Delete-Token") != *image)
            return refusal(404, "not_found");
        images.remove(rest);
        return json(200, QJsonObject { { u"ok"_s, true } });
    }
    if (request.method != "POST")
        return HttpResponse::withStatus(405);
    if (const QByteArray code = checkSignature(request); !code.isEmpty()) {
        refusals.append(code);
        return refusal(code == "node_unknown" ? 403 : 401, code);
    }
    if (rest == u"upload"_s) {
        const QString id = u"img%1"_s.arg(++m_next, 4, 10, QChar(u'0'));
        const QByteArray token = "token-" + id.toLatin1();
        images.insert(id, token);
        return json(201,
            QJsonObject { { u"id"_s, id }, { u"url"_s, u"https://img.example/"_s + id },
                { u"delete_token"_s, QString::fromLatin1(token) },
                { u"expires_at"_s, m_expiresAt.toString(Qt::ISODate) } });
    }
    if (rest.endsWith(u"/report"_s) && images.contains(rest.chopped(7)))
        return json(200, QJsonObject { { u"ok"_s, true } });
    return refusal(404, "not_found");
}

} // namespace korvane::test
