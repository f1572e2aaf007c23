/*
 * Turns new message rows into alerts through a chain of coroutines. start() records the newest id
 * and subscribes to the table's largest id; a change calls _run, which guards _drain, which reads
 * batches past lastSeen and hands the readable rows to _check. _check gathers facts from the
 * database, classifies the message, then applies the user's switches and the callbacks before it
 * builds the alert. The static coroutines work on a shared State, not on the watcher, because the
 * watcher may be gone when they resume.
 */
#include "data/mesh/alert_watcher.h"

#include "core/common/error.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/database_error.h"
#include "data/mesh/mesh_queries.h"
#include "data/mesh/message_alerts.h"

#include "meshtastic/channel.pb.h"

#include <QPointer>

#include <QCoroFuture>

#include <sqlite3.h>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

// Shared by the watcher and its running coroutines, each holding a StatePtr, so it lives until the
// last of them ends. The database and the owner are guarded pointers that turn null when their
// objects are destroyed; test them again after a co_await.
struct AlertWatcher::State {
    QPointer<AppDatabase> db;
    OwnNum ownNum;
    SettingsSource settings;
    ChatOpen chatOpen;
    AlertSink onAlert;
    TextHidden textHidden;
    Seen seen;
    QPointer<AlertWatcher> owner;
    qint64 lastSeen = 0;
    bool draining = false;
    bool started = false;
    bool disposed = false;

    // Throws instead of returning null, so a drain that meets a closed database ends through the
    // same path as a failed read.
    AppDatabase& database() const
    {
        if (!db)
            throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
        return *db;
    }
};

namespace {

    // What one message's check reads from the node database, in one job.
    struct Facts {
        std::optional<Node> own;
        std::optional<Node> sender;
        std::optional<Message> replied;
        std::optional<MeshChannel> channel;
    };

    // The channel row of a channel message: the row of its index, else the first row whose
    // name, lower-cased, is the message's key.
    std::optional<MeshChannel> channelOf(
        const QList<MeshChannel>& channels, const std::optional<qint64>& index, const QString& key)
    {
        // The index wins over the name; when no row has that index, the search still falls through
        // to the names.
        if (index) {
            for (const MeshChannel& channel : channels) {
                if (channel.index() == *index)
                    return channel;
            }
        }
        // Only the channel's name is lower-cased, so the key must already be in lower case to
        // match. Unnamed channels are skipped, or an empty key would pick the first of them.
        for (const MeshChannel& channel : channels) {
            if (!channel.name().isEmpty() && channel.name().toLower() == key)
                return channel;
        }
        return std::nullopt;
    }

    bool isMuted(const std::optional<MeshChannel>& channel)
    {
        if (!channel || !channel->settings())
            return false;
        // The settings are a serialized protobuf message; bytes that do not parse count as not
        // muted.
        const auto settings
            = proto::tryFromBuffer<meshtastic::ChannelSettings>(*channel->settings());
        return settings && settings->module_settings().is_muted();
    }

} // namespace

AlertWatcher::AlertWatcher(AppDatabase& db, OwnNum ownNum, SettingsSource settings,
    ChatOpen chatOpen, AlertSink onAlert, TextHidden textHidden, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->db = &db;
    m_state->ownNum = std::move(ownNum);
    m_state->settings = std::move(settings);
    m_state->chatOpen = std::move(chatOpen);
    m_state->onAlert = std::move(onAlert);
    m_state->textHidden = std::move(textHidden);
    m_state->owner = this;
}

// Marks the shared state as disposed, which is how a coroutine that outlives the watcher learns to
// stop.
AlertWatcher::~AlertWatcher() { dispose(); }

QString AlertWatcher::nodeMutedKey(quint32 num) { return u"node.mute."_s + QString::number(num); }

void AlertWatcher::setSeen(Seen seen) { m_state->seen = std::move(seen); }

QCoro::Task<void> AlertWatcher::start()
{
    const StatePtr state = m_state;
    if (state->started || state->disposed)
        co_return;
    // Set before the first suspension, so a second start() made while the id is being read returns
    // at once and cannot subscribe twice.
    state->started = true;
    QFuture<qint64> reading = state->database().maxMessageId();
    const qint64 newest = co_await reading;
    // The watcher may have been destroyed during the read. Its destructor sets disposed, so this
    // test must come before m_maxId or any other member is touched.
    if (state->disposed || !state->db)
        co_return;
    state->lastSeen = std::max(state->lastSeen, newest);
    m_maxId = state->db->watchMaxMessageId();
    // The reported id is ignored: it only signals a change, and the drain reads onward from
    // lastSeen. The first callback captures the state, not the watcher, so the drain it starts can
    // outlive the watcher.
    m_maxId->subscribe(
        this, [state](qint64) { _run(state); },
        [this](const QString& message) { Q_EMIT failed(message); });
}

void AlertWatcher::dispose()
{
    m_state->disposed = true;
    if (m_maxId)
        m_maxId->close();
}

// Runs the same test as a drain, but leaves lastSeen alone and does not call onAlert.
QCoro::Task<std::optional<MessageAlert>> AlertWatcher::check(Message message)
{
    return _check(m_state, std::move(message));
}

qint64 AlertWatcher::lastSeenId() const { return m_state->lastSeen; }

bool AlertWatcher::isDraining() const { return m_state->draining; }

// Catches whatever _drain throws, as the subscription that starts it does not await the task, and
// reports it through failed() while the watcher still exists.
QCoro::Task<void> AlertWatcher::_run(StatePtr state)
{
    if (state->draining || state->disposed)
        co_return;
    try {
        QCoro::Task<void> draining = _drain(state);
        co_await std::move(draining);
    } catch (...) {
        if (state->owner && !state->disposed)
            Q_EMIT state->owner->failed(errorMessage(std::current_exception()));
    }
}

QCoro::Task<void> AlertWatcher::_drain(StatePtr state)
{
    if (state->draining)
        co_return;
    // Held across the suspensions below, so a change that arrives meanwhile starts no second drain
    // over the same rows.
    state->draining = true;
    try {
        bool more = true;
        while (more && !state->disposed) {
            QFuture<QList<AppDatabase::MessageRead>> reading
                = state->database().readMessagesAfter(state->lastSeen, batchSize);
            const QList<AppDatabase::MessageRead> batch = co_await reading;
            if (state->disposed)
                break;
            if (state->owner)
                Q_EMIT state->owner->batchRead(int(batch.size()));
            // Only an empty batch ends the loop, so a short one is followed by another read: 120
            // new rows come as 50, 50, 20 and 0. Rows stored during the drain are found that way
            // too.
            more = !batch.isEmpty();
            for (qsizetype i = 0; i < batch.size() && !state->disposed; ++i) {
                const AppDatabase::MessageRead& read = batch.at(i);
                // Moved on before the check: a row that fails is not examined again.
                state->lastSeen = std::max(state->lastSeen, read.id);
                std::optional<MessageAlert> alert;
                if (read.message) {
                    QCoro::Task<std::optional<MessageAlert>> checking
                        = _check(state, *read.message);
                    alert = co_await std::move(checking);
                } else if (state->owner && !state->disposed) {
                    // Only this row's alert is lost; the drain goes on.
                    Q_EMIT state->owner->rowSkipped(read.id, read.error);
                }
                // Tested again because dispose() may have run while the check was suspended.
                if (alert && !state->disposed && state->onAlert)
                    state->onAlert(*alert);
            }
        }
    } catch (...) {
        // Cleared on failure as well; otherwise later changes would find a drain running and no
        // message would be examined again.
        state->draining = false;
        throw;
    }
    state->draining = false;
}

QCoro::Task<std::optional<MessageAlert>> AlertWatcher::_check(StatePtr state, Message message)
{
    // Without a ready radio there is no own number to compare with, so the message raises nothing.
    const std::optional<quint32> own = state->ownNum ? state->ownNum() : std::nullopt;
    if (!own)
        co_return std::nullopt;
    AppDatabase& db = state->database();
    const QDateTime now = db.clock().now();
    // Exactly maxAge still alerts; a time ahead of the clock always does.
    if (message.rxTime().msecsTo(now) > std::chrono::milliseconds(maxAge).count())
        co_return std::nullopt;

    const quint32 ownNum = *own;
    const auto from = quint32(message.fromNum());
    // Decides more than the kind of alert: a direct message skips the channel lookup, gets a "dm:"
    // chat id and carries no channel label.
    const bool direct = message.toNum() == qint64(ownNum);
    QFuture<Facts> reading = db.database().run(
        [ownNum, from, direct, replyId = message.replyId(), channel = message.channel(),
            key = message.channelKey()](Connection& connection) {
            Facts facts;
            facts.own = AppDatabase::readNode(connection, ownNum);
            facts.sender = from == ownNum ? facts.own : AppDatabase::readNode(connection, from);
            if (replyId)
                facts.replied = AppDatabase::messageByPacketIdIn(connection, *replyId);
            if (!direct)
                facts.channel = channelOf(selectChannels(connection), channel, key);
            return facts;
        });
    const Facts facts = co_await reading;
    // The database may have closed during the read, and the next line dereferences the pointer.
    if (!state->db)
        co_return std::nullopt;
    QFuture<std::optional<QString>> muting = state->db->getSetting(nodeMutedKey(from));
    const std::optional<QString> muted = co_await muting;

    // A replied message counts as the user's if it is marked outgoing or came from the own node
    // number. Only the exact text "true" mutes a node; an unset setting does not.
    const AlertContext context {
        .ownNodeNum = ownNum,
        .ownShortName = facts.own ? facts.own->shortName() : QString(),
        .replyToMine = facts.replied
            && (facts.replied->isOutgoing() || facts.replied->fromNum() == qint64(ownNum)),
        .senderIgnored = facts.sender && facts.sender->isIgnored(),
        .channelMuted = isMuted(facts.channel),
        .nodeMuted = muted == u"true"_s,
    };
    const std::optional<AlertKind> kind = MessageAlerts::classify(message, context);
    if (!kind)
        co_return std::nullopt;
    // With no settings source the default AlertSettings applies, which wants all four kinds.
    const AlertSettings settings = state->settings ? state->settings() : AlertSettings();
    if (!settings.wants(*kind))
        co_return std::nullopt;
    // A direct chat is named by its sender, so a message from node 305 gets "dm:305". The
    // callbacks below and the alert itself share this id.
    const QString chat = direct ? u"dm:"_s + QString::number(from) : message.channelKey();
    if (state->seen && state->seen(chat, message.id()))
        co_return std::nullopt;
    if (state->textHidden && state->textHidden(chat, message.body()))
        co_return std::nullopt;
    // In front of the chat the user reads what comes, unless they are away from the newest text:
    // then it stays unread, and is still news once they leave the chat.
    const bool quiet = state->chatOpen && state->chatOpen(chat);

    QString channelLabel;
    if (!direct) {
        // Falls back to the message's key when the channel has no row or no name.
        channelLabel = facts.channel && !facts.channel->name().isEmpty() ? facts.channel->name()
                                                                         : message.channelKey();
    }
    const QString repliedText = facts.replied ? facts.replied->body() : QString();
    const MessageAlerts::Content content = MessageAlerts::content(
        *kind, message, channelLabel, MessageAlerts::nodeName(facts.sender, from), repliedText);
    co_return MessageAlert { .body = content.body,
        .chat = chat,
        .id = message.id(),
        .kind = *kind,
        .quiet = quiet,
        .received = message.rxTime(),
        .title = content.title };
}

} // namespace korvane
