/*
 * Uploads pictures in the name of the user's own node, remembers them with their delete tokens,
 * and deletes or reports pictures on the service. An upload asks for the node's identity, sends
 * the bytes and adds the result to the record, all under one time limit; a removal deletes on the
 * service first and then from the record. The record is a single JSON text in the settings, so its
 * edits take turns through RecordLock. The providers at the end supply the identity from the ready
 * radio session and the private key from the host's secure store.
 */
#include "app/image_uploads.h"

#include "app/app_setting_keys.h"
#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/images/image_error.h"
#include "core/images/image_uploader.h"
#include "core/proto/mesh.h"
#include "core/radio/radio_session.h"
#include "core/transport/pending_wait.h"
#include "data/database/app_database.h"
#include "data/settings/private_key_vault.h"
#include "data/settings/secure_store.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <variant>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr qsizetype keyBytes = 32;

    QString noKeyText() { return u"Нет ключа ноды — подключитесь к своей ноде"_s; }

    // The end of a task that may outlive the one waiting for it.
    template <class T> struct Race {
        PendingWait<bool> wait; // true: the task ended; false: the time ran out
        // Once `wait` has given true, exactly one of `value` and `error` is set.
        std::optional<T> value;
        std::exception_ptr error;
    };

    // Both parameters are taken by value, so this coroutine's frame owns the task and a share of
    // the race, whatever becomes of the one waiting. An exception is stored rather than thrown,
    // because after a timeout nobody awaits this coroutine.
    template <class T>
    QCoro::Task<void> finishInto(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
    {
        try {
            race->value.emplace(co_await std::move(task));
        } catch (...) {
            race->error = std::current_exception();
        }
        // Settled last: the waiter may go on at once and must find the value or the error in
        // place.
        race->wait.settle(true);
    }

    // `task`'s result, or ImageError with `timedOut` when it takes longer than `limit`. The task
    // then runs on to its end by itself.
    template <class T>
    QCoro::Task<T> withTimeLimit(
        QCoro::Task<T> task, Clock& clock, std::chrono::milliseconds limit, QString timedOut)
    {
        // Shared because the task can end after this coroutine has thrown and its frame is gone.
        auto race = std::make_shared<Race<T>>();
        // A QCoro task starts when it is called, so the work begins here without being awaited.
        // Dropping `running` later does not stop it.
        auto running = finishInto(std::move(task), race);
        TimerPtr timer = clock.singleShot(limit, [race] { race->wait.settle(false); });
        const bool ended = co_await race->wait;
        // The race is decided, so the timer is no longer needed when the task came first.
        timer.reset();
        if (!ended)
            throw ImageError(timedOut);
        if (race->error)
            std::rethrow_exception(race->error);
        co_return std::move(*race->value);
    }

} // namespace

// Lets one change of the record run at a time; the others wait in order. A waiter is resumed from
// the event queue, never inside the release of the one before it.
class ImageUploads::RecordLock : public std::enable_shared_from_this<RecordLock> {
public:
    // Holds the lock (and the lock itself, should the uploads go first) until it goes.
    class Guard {
    public:
        // Takes over a lock that is already held; it does not acquire one.
        explicit Guard(std::shared_ptr<RecordLock> lock)
            : m_lock(std::move(lock))
        {
        }
        // The source is left with null, so of the two guards just one releases. A copy would
        // release twice and let two edits run together, hence the deleted operations below.
        Guard(Guard&& other) noexcept
            : m_lock(std::exchange(other.m_lock, nullptr))
        {
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (m_lock)
                m_lock->release();
        }

    private:
        std::shared_ptr<RecordLock> m_lock;
    };

    // Awaiting the result gives a Guard: at once when the lock is free, otherwise after those
    // already waiting have had their turn.
    auto acquire()
    {
        struct Awaiter {
            // A plain reference, so the caller must hold a shared pointer to the lock until it is
            // resumed, as editRecord does.
            RecordLock& lock;
            bool await_ready() const noexcept
            {
                if (lock.m_held)
                    return false;
                // Taken in the same step as the test, so a free lock costs no suspension.
                lock.m_held = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> handle) { lock.m_waiters.push_back(handle); }
            // Runs on both paths, without waiting and after a resume by release(). In each case
            // m_held is already true on behalf of this caller.
            Guard await_resume() { return Guard(lock.shared_from_this()); }
        };
        return Awaiter { *this };
    }

private:
    void release()
    {
        if (m_waiters.empty()) {
            m_held = false;
            return;
        }
        // Handed straight to the next waiter: the lock stays held.
        const std::coroutine_handle<> next = m_waiters.front();
        // Say A holds the lock while B and C wait. A's release takes B off the queue with m_held
        // still true, so a D that arrives before B has been resumed finds the lock held and queues
        // behind C.
        m_waiters.pop_front();
        QMetaObject::invokeMethod(
            &m_context, [next] { next.resume(); }, Qt::QueuedConnection);
    }

    // Receives the queued resumes, so waiters go on in the thread this object belongs to.
    QObject m_context;
    // True from the taking of the lock until a release finds nobody waiting; the queue below can
    // be non-empty only while this is true.
    bool m_held = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

// The clock is kept by reference and must outlive this object, and also an edit of the record that
// is still running when the object goes.
ImageUploads::ImageUploads(std::shared_ptr<ImageUploader> uploader,
    std::shared_ptr<AppDatabase> settings, ImageIdentitySource identity, Clock& clock,
    QObject* parent)
    : QObject(parent)
    , m_uploader(std::move(uploader))
    , m_settings(std::move(settings))
    , m_identity(std::move(identity))
    , m_clock(clock)
    , m_lock(std::make_shared<RecordLock>())
{
}

ImageUploads::~ImageUploads() = default;

QString ImageUploads::recordKey() { return AppSettingKeys::imagesUploads(); }

QList<UploadedImage> ImageUploads::parseRecord(const std::optional<QString>& stored)
{
    if (!stored)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    // Text that is not valid JSON gives a null document, which is no array either, so it too reads
    // as an empty record. Below, an element that cannot be read is skipped without losing the
    // others.
    if (!document.isArray())
        return {};
    QList<UploadedImage> uploads;
    for (const QJsonValue& element : document.array()) {
        if (auto image = UploadedImage::fromJson(element))
            uploads.append(std::move(*image));
    }
    return uploads;
}

QString ImageUploads::recordText(const QList<UploadedImage>& uploads, const QDateTime& now)
{
    QJsonArray array;
    for (const UploadedImage& image : uploads) {
        // Expired pictures are dropped when the record is written, not when it is read. The
        // comparison is strict: at 12:00 a picture that expires at 12:00 goes and one that expires
        // at 12:01 stays.
        if (image.expiresAt > now)
            array.append(image.toJson());
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QCoro::Task<ImageIdentity> ImageUploads::me()
{
    auto asking = m_identity();
    std::optional<ImageIdentity> identity = co_await std::move(asking);
    // No identity and a key of the wrong length end in the same message, so callers get either a
    // key of exactly keyBytes or an ImageError.
    if (!identity || identity->privateKey.size() != keyBytes)
        throw ImageError(noKeyText());
    co_return std::move(*identity);
}

// Takes no lock: it is a single read, and an edit replaces the text with a single write.
QCoro::Task<QList<UploadedImage>> ImageUploads::readRecord()
{
    auto reading = m_settings->getSetting(recordKey());
    const std::optional<QString> stored = co_await reading;
    co_return parseRecord(stored);
}

QCoro::Task<void> ImageUploads::editRecord(std::function<void(QList<UploadedImage>&)> change)
{
    // Everything the change needs is taken before the first wait: the record is still written
    // when the uploads object goes meanwhile.
    const std::shared_ptr<AppDatabase> settings = m_settings;
    Clock& clock = m_clock;
    const std::shared_ptr<RecordLock> lock = m_lock;
    auto acquiring = lock->acquire();
    // Held to the end of the coroutine, across the read and the write. Without it, two uploads
    // could both read an empty record, and the second write would drop the first picture.
    const RecordLock::Guard guard = co_await acquiring;
    auto reading = settings->getSetting(recordKey());
    QList<UploadedImage> uploads = parseRecord(co_await reading);
    // The change sees expired pictures too, since recordText filters them afterwards.
    change(uploads);
    auto writing = settings->setSetting(recordKey(), recordText(uploads, clock.now()));
    co_await writing;
}

QCoro::Task<UploadedImage> ImageUploads::uploadNow(QByteArray bytes)
{
    const QPointer<ImageUploads> self = this;
    // Copied before the wait, because the member cannot be reached once the object is gone.
    const std::shared_ptr<ImageUploader> uploader = m_uploader;
    auto identifying = me();
    const ImageIdentity identity = co_await std::move(identifying);
    // Nothing has been sent yet, so stopping here leaves no picture without a record. After the
    // upload the same test returns the image instead.
    if (!self)
        throw ImageError(u"Загрузка прервана"_s);
    auto uploading = uploader->upload(std::move(bytes), identity.nodeId, identity.privateKey);
    UploadedImage image = co_await std::move(uploading);
    // The picture is on the service now: its delete token is recorded even when the caller has
    // stopped waiting.
    if (!self)
        co_return image;
    auto recording = editRecord([image](QList<UploadedImage>& uploads) { uploads.append(image); });
    co_await std::move(recording);
    co_return image;
}

QCoro::Task<UploadedImage> ImageUploads::upload(QByteArray bytes)
{
    // Tested before any work starts; a picture of exactly maxImageBytes is still accepted.
    if (bytes.size() > maxImageBytes)
        throw ImageError(u"Картинка больше 10 МБ"_s);
    // The limit covers the identity, the sending and the writing of the record together. After a
    // timeout uploadNow runs on, so a picture that arrives late can still be recorded although the
    // caller got an error.
    auto uploading = withTimeLimit(
        uploadNow(std::move(bytes)), m_clock, uploadTimeLimit, u"Сервис не ответил вовремя"_s);
    co_return co_await std::move(uploading);
}

// Finds the picture by its id in the record; an empty result means that no delete token is known
// for it.
QCoro::Task<std::optional<UploadedImage>> ImageUploads::own(QString imageId)
{
    auto reading = readRecord();
    const QList<UploadedImage> uploads = co_await std::move(reading);
    for (const UploadedImage& image : uploads) {
        if (image.id == imageId)
            co_return image;
    }
    co_return std::nullopt;
}

QCoro::Task<void> ImageUploads::remove(UploadedImage image)
{
    const QPointer<ImageUploads> self = this;
    // The service comes first: if it fails, the exception leaves here and the record keeps the
    // delete token for another try.
    auto deleting = m_uploader->remove(image.id, image.deleteToken);
    co_await std::move(deleting);
    if (!self)
        co_return;
    // Captures just the id, and looks for it in the record as read under the lock, so pictures
    // added meanwhile are kept.
    auto forgetting = editRecord([id = image.id](QList<UploadedImage>& uploads) {
        uploads.removeIf([&id](const UploadedImage& kept) { return kept.id == id; });
    });
    co_await std::move(forgetting);
}

QCoro::Task<void> ImageUploads::report(QString imageId, QString reason)
{
    // Reporting works on pictures of others as well, so it needs the node's identity but not the
    // record.
    const std::shared_ptr<ImageUploader> uploader = m_uploader;
    auto identifying = me();
    const ImageIdentity identity = co_await std::move(identifying);
    auto reporting = uploader->report(
        std::move(imageId), std::move(reason), identity.nodeId, identity.privateKey);
    co_await std::move(reporting);
}

// --- providers

namespace {

    QCoro::Task<std::optional<QByteArray>> cachedPrivateKey(
        QPointer<ProviderContainer> container, quint32 nodeNum)
    {
        if (!container || container->isDisposed())
            co_return std::nullopt;
        // The database and the store are fetched before the wait, so the container is not needed
        // after it.
        const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
        PlatformServices* services = container->read(platformServicesProvider);
        SecureStore* store = services ? services->secureStore() : nullptr;
        // Without a cached security section the radio has not told its configuration yet.
        auto reading = db->configBlob(u"config.security"_s);
        const auto blob = co_await reading;
        // Just the presence of the section counts here; its content is not read. A missing section
        // or store gives no key, which me() turns into its message to the user.
        if (!blob || !store)
            co_return std::nullopt;
        // The entry is named after the node number, so each node has its own key.
        auto fetching = store->read(PrivateKeyVault::entryName(nodeNum));
        co_return co_await std::move(fetching);
    }

    QCoro::Task<std::optional<ImageIdentity>> ownIdentity(QPointer<ProviderContainer> container)
    {
        if (!container || container->isDisposed())
            co_return std::nullopt;
        const std::shared_ptr<RadioSession> session = container->read(radioProvider);
        // The session vouches for its node number only while the link is ready.
        if (session->state() != RadioState::ready || !session->myNodeNum())
            co_return std::nullopt;
        // Copied before the wait: the session may move to another node while the key is read, and
        // the id and the key must belong to the same number.
        const quint32 nodeNum = *session->myNodeNum();
        const PrivateKeySource keySource = container->read(ownPrivateKeyProvider);
        auto reading = keySource(nodeNum);
        std::optional<QByteArray> key = co_await std::move(reading);
        if (!key)
            co_return std::nullopt;
        co_return ImageIdentity { proto::nodeIdString(nodeNum), std::move(*key) };
    }

} // namespace

const Provider<std::shared_ptr<ImageUploader>> imageUploaderProvider(
    "imageUploader", [](ProviderRef<std::shared_ptr<ImageUploader>>& ref) {
        return std::shared_ptr<ImageUploader>(
            ImageUploader::fromEnvironment(*ref.read(timeSourceProvider)));
    });

const Provider<PrivateKeySource> ownPrivateKeyProvider(
    "ownPrivateKey", [](ProviderRef<PrivateKeySource>& ref) {
        const QPointer<ProviderContainer> container = &ref.container();
        // The lambda is no coroutine itself; it passes the guarded pointer by value, so the
        // coroutine's frame has its own copy and does not depend on the lambda.
        return PrivateKeySource(
            [container](quint32 nodeNum) { return cachedPrivateKey(container, nodeNum); });
    });

const Provider<std::shared_ptr<ImageUploads>> imageUploadsProvider(
    "imageUploads", [](ProviderRef<std::shared_ptr<ImageUploads>>& ref) {
        std::shared_ptr<ImageUploader> uploader = ref.watch(imageUploaderProvider);
        // Without an uploader there are no uploads at all: the value is null, and its users must
        // test for that.
        if (!uploader)
            return std::shared_ptr<ImageUploads>();
        const QPointer<ProviderContainer> container = &ref.container();
        // The record goes to the application database rather than a node's, so it stays the same
        // when the node database is switched.
        return std::make_shared<ImageUploads>(std::move(uploader), ref.read(appDatabaseProvider),
            ImageIdentitySource([container] { return ownIdentity(container); }),
            *ref.read(timeSourceProvider));
    });

} // namespace korvane
