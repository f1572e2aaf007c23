#pragma once

#include "app/provider.h"
#include "core/async/clock.h"
#include "core/images/uploaded_image.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;
class ImageUploader;

// Who signs requests to the image service: the own node id and its 32-byte private key.
struct ImageIdentity {
    QString nodeId;
    QByteArray privateKey;
};

// The own identity now, or none while it is not known (no radio, no cached key).
using ImageIdentitySource = std::function<QCoro::Task<std::optional<ImageIdentity>>()>;
// The own node's private key as the radio's cached security section holds it, or none.
using PrivateKeySource = std::function<QCoro::Task<std::optional<QByteArray>>(quint32 nodeNum)>;

// The pictures this installation put on the image service: uploads them with the own node's
// signature, keeps their delete tokens in the setting "images.uploads" (so they survive restarts
// and node database switches), deletes and reports pictures. Changes of the record run one after
// another, so uploads that end together all keep their tokens. Holds no key: the identity is
// asked for at each request. Lives on the UI thread.
class KORVANE_APP_EXPORT ImageUploads : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds uploadTimeLimit { 120000 };
    static constexpr qsizetype maxImageBytes = 10485760;

    // `settings` is the database that holds the settings (the application database).
    ImageUploads(std::shared_ptr<ImageUploader> uploader, std::shared_ptr<AppDatabase> settings,
        ImageIdentitySource identity, Clock& clock, QObject* parent = nullptr);
    ~ImageUploads() override;

    // "images.uploads".
    static QString recordKey();
    // The uploads of a stored record; none stored, or anything that is not a JSON array, gives
    // none, and an element that cannot be read is left out alone.
    static QList<UploadedImage> parseRecord(const std::optional<QString>& stored);
    // The record of `uploads` as stored at `now`: expired ones left out, the rest in order.
    static QString recordText(const QList<UploadedImage>& uploads, const QDateTime& now);

    // Uploads one picture and records it. ImageError when it is larger than 10 MiB (nothing is
    // sent), without an identity, from the service, or after 120 seconds in all.
    QCoro::Task<UploadedImage> upload(QByteArray bytes);
    // The recorded upload with this id, or none.
    QCoro::Task<std::optional<UploadedImage>> own(QString imageId);
    // Deletes the picture at the service, then forgets it; a failure leaves the record as it was.
    QCoro::Task<void> remove(UploadedImage image);
    // Reports somebody's picture with the user's reason.
    QCoro::Task<void> report(QString imageId, QString reason);

private:
    class RecordLock;

    QCoro::Task<ImageIdentity> me();
    QCoro::Task<UploadedImage> uploadNow(QByteArray bytes);
    QCoro::Task<void> editRecord(std::function<void(QList<UploadedImage>&)> change);
    QCoro::Task<QList<UploadedImage>> readRecord();

    std::shared_ptr<ImageUploader> m_uploader;
    std::shared_ptr<AppDatabase> m_settings;
    ImageIdentitySource m_identity;
    Clock& m_clock;
    std::shared_ptr<RecordLock> m_lock;
};

// The client of the image service this build names; null when it names none. Made once.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<ImageUploader>> imageUploaderProvider;
// Where the own node's private key comes from: the cached security section of the node
// database in use, with the key the secure store keeps for it.
extern KORVANE_APP_EXPORT const Provider<PrivateKeySource> ownPrivateKeyProvider;
// The uploads over that client; null when there is no client.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<ImageUploads>> imageUploadsProvider;

} // namespace korvane
