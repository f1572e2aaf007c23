/*
 * Makes, converts and checks X25519 keys. Raw keys are 32-byte arrays and their text form is
 * padded Base64; decode is the strict gate between the two, and isValid builds on it while also
 * accepting an empty text. OpenSSL failures raise Error, whereas input of the wrong shape gives an
 * empty optional.
 */
#include "data/settings/security_key.h"

#include "core/common/error.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    struct PkeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };

    // Standard Base64 of 32 bytes: 43 letters of the alphabet and one "=".
    constexpr qsizetype encodedSize = 44;

    bool isAlphabet(char16_t c)
    {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'+' || c == u'/';
    }

    std::optional<QByteArray> x25519Public(const QByteArray& privateKey)
    {
        // A wrong length is an answer, not an error, so it is sorted out before OpenSSL sees the
        // bytes.
        if (privateKey.size() != SecurityKey::size)
            return std::nullopt;
        const std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519,
            nullptr, reinterpret_cast<const unsigned char*>(privateKey.constData()),
            size_t(privateKey.size())));
        QByteArray publicKey(SecurityKey::size, '\0');
        // In and out: OpenSSL reads it as the buffer's capacity and stores the written length,
        // which is checked below.
        size_t length = size_t(publicKey.size());
        if (!key
            || EVP_PKEY_get_raw_public_key(
                   key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &length)
                != 1
            || length != size_t(SecurityKey::size)) {
            throw Error(u"Не удалось вычислить открытый ключ"_s);
        }
        return publicKey;
    }

} // namespace

QByteArray SecurityKey::generatePrivate()
{
    QByteArray key(size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), size) != 1)
        throw Error(u"Не удалось создать закрытый ключ: нет источника случайных чисел"_s);
    // For example, a first byte of 0xFF becomes 0xF8, and a last byte of 0x00 becomes 0x40.
    key[0] = char(quint8(key[0]) & 0xF8);
    key[size - 1] = char((quint8(key[size - 1]) & 0x7F) | 0x40);
    return key;
}

QCoro::Task<std::optional<QByteArray>> SecurityKey::publicFor(QByteArray privateKey)
{
    co_return x25519Public(privateKey);
}

QString SecurityKey::encode(const QByteArray& key) { return QString::fromLatin1(key.toBase64()); }

std::optional<QByteArray> SecurityKey::decode(const QString& text)
{
    if (text.size() != encodedSize || text.back() != u'=')
        return std::nullopt;
    for (qsizetype i = 0; i < encodedSize - 1; ++i) {
        if (!isAlphabet(text.at(i).unicode()))
            return std::nullopt;
    }
    // fromBase64 skips foreign characters by default, so the alphabet check has to come first. The
    // 44 characters are 11 groups of 3 bytes, less one for the "=": 32.
    const QByteArray key = QByteArray::fromBase64(text.toLatin1());
    if (key.size() != size)
        return std::nullopt;
    return key;
}

bool SecurityKey::isValid(const QString& text)
{
    return text.isEmpty() || decode(text).has_value();
}

} // namespace korvane
