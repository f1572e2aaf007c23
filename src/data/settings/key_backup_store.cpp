/*
 * Stores key backups as separate secure-store entries tied together by an index entry. The public
 * coroutines first wait for a turn from Turns, then read or write index and entries through
 * store(), and give the turn back when their Held object is destroyed. That makes the several
 * awaited steps of one operation act as a unit towards the others. Failures from the store leave
 * as exceptions, which end the turn as well.
 */
#include "data/settings/key_backup_store.h"

#include "core/common/strict_json.h"
#include "data/settings/secure_store.h"
#include "data/settings/secure_store_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

// Hands out turns one at a time, first come first served. A finished turn passes straight to the
// next waiter (resumed from the event loop, not from inside the finishing coroutine).
class KeyBackupStore::Turns : public std::enable_shared_from_this<Turns> {
public:
    // Owns one turn. It can be moved but not copied, so exactly one live object ends the turn, on
    // a normal return as well as on an exception.
    class Held {
    public:
        explicit Held(std::shared_ptr<Turns> turns)
            : m_turns(std::move(turns))
        {
        }
        Held(Held&& other) noexcept = default;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Held& operator=(Held&&) = delete;
        ~Held()
        {
            // A moved-from Held has an empty pointer and must not pass the turn a second time.
            if (m_turns)
                m_turns->pass();
        }

    private:
        // Shared ownership keeps the queue alive while a turn is held, even if the KeyBackupStore
        // that created it is gone.
        std::shared_ptr<Turns> m_turns;
    };

    struct Wait {
        std::shared_ptr<Turns> turns;
        // A free queue is claimed here without suspending; a busy one sends the caller to
        // await_suspend, which puts it at the back of the line.
        bool await_ready() const
        {
            if (turns->m_busy)
                return false;
            turns->m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { turns->m_waiting.push_back(waiter); }
        // Reached both by a caller that found the queue free and by one resumed from it, so each
        // gets its own Held.
        Held await_resume() { return Held(turns); }
    };

    Wait next() { return Wait { shared_from_this() }; }

private:
    // With waiters queued, m_busy stays true through the handover. A call that arrives before the
    // timer fires therefore queues up instead of overtaking the waiter already chosen.
    void pass()
    {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        const std::coroutine_handle<> waiter = m_waiting.front();
        m_waiting.pop_front();
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

// m_hadStore remembers whether a store was given, because m_store turns null by itself when the
// store is destroyed; store() needs both to choose its message.
KeyBackupStore::KeyBackupStore(SecureStore* store, Clock& clock)
    : m_store(store)
    , m_hadStore(store != nullptr)
    , m_clock(clock)
    , m_turns(std::make_shared<Turns>())
{
}

KeyBackupStore::~KeyBackupStore() = default;

QString KeyBackupStore::entryName(quint32 num) { return u"keyBackup."_s + QString::number(num); }

QString KeyBackupStore::indexName() { return u"keyBackups"_s; }

// Called again before each store access, so a store destroyed while an operation was suspended
// ends in an exception instead of a dangling reference.
SecureStore& KeyBackupStore::store() const
{
    if (!m_store)
        throw SecureStoreError(SecureStoreError::Reason::NoService,
            m_hadStore ? u"secure store gone"_s : u"no secure store on this platform"_s);
    return *m_store;
}

QCoro::Task<QList<quint32>> KeyBackupStore::readIndex() const
{
    auto reading = store().read(indexName());
    const std::optional<QByteArray> stored = co_await std::move(reading);
    QList<quint32> nums;
    if (!stored)
        co_return nums;
    // A damaged index names nothing; the next save starts a new one.
    const QJsonDocument document = strict_json::parse(*stored);
    for (const QJsonValue value : document.array()) {
        const std::optional<qint64> num = strict_json::integer(value);
        // The range is checked before the cast: 4294967296 would otherwise wrap to node 0.
        // Duplicates are dropped so that all() lists a backup once.
        if (num && *num >= 0 && *num <= qint64(std::numeric_limits<quint32>::max())
            && !nums.contains(quint32(*num)))
            nums.append(quint32(*num));
    }
    co_return nums;
}

QCoro::Task<void> KeyBackupStore::writeIndex(QList<quint32> nums) const
{
    std::sort(nums.begin(), nums.end());
    QJsonArray array;
    for (const quint32 num : nums)
        array.append(qint64(num));
    auto writing = store().write(indexName(), QJsonDocument(array).toJson(QJsonDocument::Compact));
    co_await std::move(writing);
}

QCoro::Task<std::optional<KeyBackup>> KeyBackupStore::save(
    quint32 num, QString privateKey, std::optional<QString> name)
{
    // Made before waiting for a turn, so the backup carries the time of the call rather than of
    // the write, and an unusable key costs no turn.
    std::optional<KeyBackup> backup
        = KeyBackup::make(num, privateKey, std::move(name), m_clock.now().toLocalTime());
    if (!backup)
        co_return std::nullopt;
    auto waiting = m_turns->next();
    const Turns::Held turn = co_await waiting;

    auto readingIndex = readIndex();
    QList<quint32> nums = co_await std::move(readingIndex);
    // A node already in the index needs just its entry replaced.
    if (!nums.contains(num)) {
        nums.append(num);
        auto writingIndex = writeIndex(nums);
        co_await std::move(writingIndex);
    }
    auto writing = store().write(entryName(num), backup->toJson());
    co_await std::move(writing);
    co_return backup;
}

QCoro::Task<QList<KeyBackup>> KeyBackupStore::all()
{
    auto waiting = m_turns->next();
    const Turns::Held turn = co_await waiting;

    auto readingIndex = readIndex();
    const QList<quint32> nums = co_await std::move(readingIndex);
    QList<KeyBackup> backups;
    for (const quint32 num : nums) {
        auto reading = store().read(entryName(num));
        const std::optional<QByteArray> stored = co_await std::move(reading);
        if (!stored)
            continue;
        if (std::optional<KeyBackup> backup = KeyBackup::fromJson(*stored))
            backups.append(std::move(*backup));
    }
    // Backups with equal times keep their index order.
    std::stable_sort(backups.begin(), backups.end(),
        [](const KeyBackup& a, const KeyBackup& b) { return a.time() > b.time(); });
    co_return backups;
}

QCoro::Task<void> KeyBackupStore::remove(quint32 num)
{
    auto waiting = m_turns->next();
    const Turns::Held turn = co_await waiting;

    auto removing = store().remove(entryName(num));
    co_await std::move(removing);
    auto readingIndex = readIndex();
    QList<quint32> nums = co_await std::move(readingIndex);
    // The index is rewritten only if it named the node.
    if (nums.removeAll(num) > 0) {
        auto writingIndex = writeIndex(nums);
        co_await std::move(writingIndex);
    }
}

} // namespace korvane
