#include "core/images/image_uploader.h"

#include "core/common/http_exchange.h"
#include "core/common/strict_base64.h"
#include "core/images/image_error.h"
#include "core/transport/transport_error.h"

#include "core/images/image_service_settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr int keyBytes = 32;

    struct PkeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct PkeyCtxFree {
        void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
    };
    struct KdfFree {
        void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
    };
    struct KdfCtxFree {
        void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
    };

    // The texts never name the key: it must not reach a log through an error.
    [[noreturn]] void signingFailed()
    {
        throw ImageError(u"Не удалось подписать запрос к сервису картинок"_s);
    }

    const auto* bytes(const QByteArray& data)
    {
        return reinterpret_cast<const unsigned char*>(data.constData());
    }

    // Zeroes a buffer that held key material before it goes.
    struct Wiped {
        QByteArray data;
        ~Wiped()
        {
            if (!data.isEmpty())
                OPENSSL_cleanse(data.data(), size_t(data.size()));
        }
    };

    QString timedOutText() { return u"Сервис картинок не отвечает — проверьте интернет"_s; }

} // namespace

ImageUploader::ImageUploader(
    QUrl baseUrl, QByteArray servicePublicKey, QByteArray label, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_servicePublicKey(std::move(servicePublicKey))
    , m_label(std::move(label))
    , m_clock(clock)
    , m_manager(new QNetworkAccessManager(this))
{
    if (!m_baseUrl.path().endsWith(u'/'))
        m_baseUrl.setPath(m_baseUrl.path() + u'/');
}

ImageUploader::~ImageUploader() = default;

std::unique_ptr<ImageUploader> ImageUploader::fromEnvironment(Clock& clock, QObject* parent)
{
    const QString url = QString::fromUtf8(KORVANE_IMAGE_SERVICE_URL);
    if (url.isEmpty())
        return nullptr;
    const auto key = base64::decodeStrict(
        QString::fromLatin1(KORVANE_IMAGE_SERVICE_KEY), base64::Alphabet::standard);
    if (!key || key->size() != keyBytes)
        return nullptr;
    return std::make_unique<ImageUploader>(
        QUrl(url), *key, QByteArray(KORVANE_IMAGE_SERVICE_LABEL), clock, parent);
}

// --- signing

QByteArray ImageUploader::sharedSecret(const QByteArray& privateKey, const QByteArray& publicKey)
{
    if (privateKey.size() != keyBytes || publicKey.size() != keyBytes)
        signingFailed();
    const std::unique_ptr<EVP_PKEY, PkeyFree> own(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_X25519, nullptr, bytes(privateKey), size_t(privateKey.size())));
    const std::unique_ptr<EVP_PKEY, PkeyFree> peer(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_X25519, nullptr, bytes(publicKey), size_t(publicKey.size())));
    if (!own || !peer)
        signingFailed();
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
        EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    size_t length = keyBytes;
    QByteArray secret(keyBytes, '\0');
    // OpenSSL refuses an all-zero result (a public key of low order), which would make the
    // signature guessable.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0
        || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0
        || EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) <= 0
        || length != size_t(keyBytes)) {
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
        signingFailed();
    }
    return secret;
}

QByteArray ImageUploader::hkdfSha256(const QByteArray& secret, const QByteArray& info, int length)
{
    const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    const std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!ctx)
        signingFailed();
    // No salt parameter: HKDF then uses a string of zero bytes as the salt, as RFC 5869 says for
    // an empty one.
    char digest[] = "SHA256";
    QByteArray ikm = secret;
    QByteArray infoCopy = info;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), size_t(ikm.size())),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_INFO, infoCopy.data(), size_t(infoCopy.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(length, '\0');
    const bool ok = EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()),
                        size_t(out.size()), params)
        > 0;
    OPENSSL_cleanse(ikm.data(), size_t(ikm.size()));
    if (!ok)
        signingFailed();
    return out;
}

QByteArray ImageUploader::hmacKey(
    const QByteArray& privateKey, const QByteArray& servicePublicKey, const QByteArray& label)
{
    const Wiped secret { sharedSecret(privateKey, servicePublicKey) };
    return hkdfSha256(secret.data, label, keyBytes);
}

QByteArray ImageUploader::hmacSha256(const QByteArray& key, const QByteArray& data)
{
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    size_t length = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.constData(), size_t(key.size()),
            bytes(data), size_t(data.size()), reinterpret_cast<unsigned char*>(out.data()),
            size_t(out.size()), &length))
        signingFailed();
    out.truncate(qsizetype(length));
    return out;
}

QByteArray ImageUploader::sha256(const QByteArray& data)
{
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()),
            reinterpret_cast<unsigned char*>(out.data()), &length, EVP_sha256(), nullptr))
        signingFailed();
    out.truncate(qsizetype(length));
    return out;
}

QString ImageUploader::hex(const QByteArray& data) { return QString::fromLatin1(data.toHex()); }

QString ImageUploader::sign(
    const QByteArray& key, const QString& nodeId, qint64 timestamp, const QString& bodyHash)
{
    const QString text = u"v1\n"_s + nodeId + u'\n' + QString::number(timestamp) + u'\n' + bodyHash;
    return hex(hmacSha256(key, text.toUtf8()));
}

ImageUploader::Headers ImageUploader::signedHeaders(
    const QByteArray& body, const QString& nodeId, const QByteArray& privateKey) const
{
    const QString node = nodeId.toLower();
    const qint64 timestamp = m_clock.now().toSecsSinceEpoch();
    const QString bodyHash = hex(sha256(body));
    const Wiped key { hmacKey(privateKey, m_servicePublicKey, m_label) };
    return {
        { "X-Node", node.toUtf8() },
        { "X-Ts", QByteArray::number(timestamp) },
        { "X-Sha256", bodyHash.toLatin1() },
        { "X-Sig", sign(key.data, node, timestamp, bodyHash).toLatin1() },
    };
}

std::optional<QString> ImageUploader::imagePath(const QString& imageId)
{
    static const QRegularExpression idPattern(u"^[A-Za-z0-9_-]{1,64}$"_s);
    if (!idPattern.match(imageId).hasMatch())
        return std::nullopt;
    // Encoded as one segment as well, so that the path stays below the API whatever the id.
    return u"api/v1/"_s + QString::fromLatin1(QUrl::toPercentEncoding(imageId));
}

// --- requests

QCoro::Task<QByteArray> ImageUploader::exchange(QByteArray method, QString path, QByteArray body,
    Headers headers, int okStatus, std::optional<int> alsoOk)
{
    QNetworkRequest request(m_baseUrl.resolved(QUrl(path)));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // A signature or delete token must not follow a redirect to another address.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply
        = method == "DELETE" ? m_manager->deleteResource(request) : m_manager->post(request, body);
    HttpResponse response;
    try {
        auto running = runHttpExchange(reply, m_clock, timeLimit, maxAnswerBytes, timedOutText());
        response = co_await std::move(running);
    } catch (const TimeoutError&) {
        throw ImageError(timedOutText());
    }
    if (response.status != okStatus && response.status != alsoOk)
        throw ImageError::fromResponse(response.status, response.body);
    co_return response.body;
}

QCoro::Task<UploadedImage> ImageUploader::upload(
    QByteArray bytes, QString nodeId, QByteArray privateKey)
{
    Headers headers = signedHeaders(bytes, nodeId, privateKey);
    headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/octet-stream"));
    auto sending = exchange("POST", u"api/v1/upload"_s, std::move(bytes), std::move(headers), 201);
    const QByteArray answer = co_await std::move(sending);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    auto image = error.error == QJsonParseError::NoError && document.isObject()
        ? UploadedImage::fromJson(document.object())
        : std::nullopt;
    if (!image)
        throw ImageError(u"Сервис картинок прислал непонятный ответ"_s);
    co_return std::move(*image);
}

QCoro::Task<void> ImageUploader::report(
    QString imageId, QString reason, QString nodeId, QByteArray privateKey)
{
    const auto path = imagePath(imageId);
    if (!path)
        throw ImageError(u"Неверный адрес картинки"_s);
    const QByteArray body
        = QJsonDocument(QJsonObject { { u"reason"_s, reason } }).toJson(QJsonDocument::Compact);
    Headers headers = signedHeaders(body, nodeId, privateKey);
    headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json"));
    auto sending = exchange("POST", *path + u"/report"_s, body, std::move(headers), 200);
    co_await std::move(sending);
}

QCoro::Task<void> ImageUploader::remove(QString imageId, QString deleteToken)
{
    const auto path = imagePath(imageId);
    if (!path)
        throw ImageError(u"Неверный адрес картинки"_s);
    auto sending
        = exchange("DELETE", *path, {}, { { "X-Delete-Token", deleteToken.toUtf8() } }, 200, 404);
    co_await std::move(sending);
}

} // namespace korvane
