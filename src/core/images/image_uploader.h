#pragma once

#include "core/async/clock.h"
#include "core/images/uploaded_image.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace korvane {

// The client of the image service: signed uploads, signed reports of somebody's picture, and
// deletion with the token an upload returned. A request is signed with an HMAC key that only the
// holder of the node's private key and the service can derive (X25519 between the node's key and
// the service's, then HKDF-SHA256 with the shared label), over the node id, the time and the
// SHA-256 of the exact body. The private key only ever reaches OpenSSL: it is never logged, kept
// or put into an error. Every failure is an ImageError with a Russian text. Redirects are refused,
// so a signature or a delete token never travels elsewhere. Keeps one network manager for its
// whole life; lives on the UI thread.
class KORVANE_APP_EXPORT ImageUploader : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds timeLimit { 90000 };
    // The service answers with small JSON objects.
    static constexpr qint64 maxAnswerBytes = 64LL * 1024;

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // `baseUrl` gets a final "/" when it has none; `servicePublicKey` is 32 bytes and `label`
    // the HKDF info text.
    ImageUploader(QUrl baseUrl, QByteArray servicePublicKey, QByteArray label,
        Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~ImageUploader() override;

    // The uploader for the service this build was configured with; none when the build names
    // no image service (or its key is not 32 bytes of base64).
    static std::unique_ptr<ImageUploader> fromEnvironment(
        Clock& clock = Clock::system(), QObject* parent = nullptr);

    const QUrl& baseUrl() const { return m_baseUrl; }

    // Uploads one picture, the bytes as they are.
    QCoro::Task<UploadedImage> upload(QByteArray bytes, QString nodeId, QByteArray privateKey);
    // Reports a picture with the user's reason.
    QCoro::Task<void> report(
        QString imageId, QString reason, QString nodeId, QByteArray privateKey);
    // Deletes one of the user's pictures; a picture the service no longer has counts as deleted.
    QCoro::Task<void> remove(QString imageId, QString deleteToken);

    // "X-Node", "X-Ts", "X-Sha256" and "X-Sig", in this order, for `body` sent now.
    Headers signedHeaders(
        const QByteArray& body, const QString& nodeId, const QByteArray& privateKey) const;

    // The 32-byte signing key: HKDF-SHA256 (empty salt, info `label`) of the X25519 secret of
    // the two keys. ImageError when a key is not 32 bytes or the agreement fails.
    static QByteArray hmacKey(
        const QByteArray& privateKey, const QByteArray& servicePublicKey, const QByteArray& label);
    // The X25519 shared secret; ImageError as above.
    static QByteArray sharedSecret(const QByteArray& privateKey, const QByteArray& publicKey);
    // HKDF-SHA256 with an empty salt: `length` bytes from `secret` and `info`.
    static QByteArray hkdfSha256(const QByteArray& secret, const QByteArray& info, int length);
    // HMAC-SHA256 of "v1", the node, the time stamp and the body hash, joined by line feeds,
    // as lower-case hexadecimal.
    static QString sign(
        const QByteArray& key, const QString& nodeId, qint64 timestamp, const QString& bodyHash);
    static QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
    static QByteArray sha256(const QByteArray& bytes);
    static QString hex(const QByteArray& bytes);

    // The path of one image below the API: the id must be the service's kind of id (letters,
    // digits, "-" and "_", at most 64), so a received link cannot steer the request elsewhere;
    // none otherwise.
    static std::optional<QString> imagePath(const QString& imageId);

private:
    QCoro::Task<QByteArray> exchange(QByteArray method, QString path, QByteArray body,
        Headers headers, int okStatus, std::optional<int> alsoOk = std::nullopt);

    QUrl m_baseUrl;
    QByteArray m_servicePublicKey;
    QByteArray m_label;
    Clock& m_clock;
    QNetworkAccessManager* m_manager;
};

} // namespace korvane
