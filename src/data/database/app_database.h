#pragma once

#include "core/async/clock.h"
#include "data/database/database.h"
#include "data/database/database_schema.h"
#include "data/database/feed_filter.h"
#include "data/database/feed_range.h"
#include "data/database/live_query.h"
#include "data/database/unread_tally.h"
#include "korvane_app_export.h"

#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace meshtastic {
class Channel;
}

namespace korvane {

// One database file of the schema, with every statement the rest of the application runs on it
// as a named operation. The same class serves the application database ("meshtastic", opened
// once for the whole run, which holds the settings and the remembered connections) and each
// node database ("node_" and the node number, which holds what one radio reported). A node
// database forwards every settings and recent-connection operation to the application database
// it was opened with, so settings are shared by all node databases and a stale copy of them
// inside a node file is never read through them. The read marks of a radio's chats are the
// exception: they belong with the texts they count, so a node database keeps them in its own
// settings table (readMark and its kin, never forwarded).
//
// Created and used on the UI thread. SQLite runs on the database's own thread (or, for a
// temporary database over an explicit file, on the calling thread); the file opens lazily at the
// first statement and is migrated then (Migrations). One-shot operations return a QFuture; live
// ones return a LiveQuery that re-runs after every committed write to the tables it reads.
// Failures arrive as DatabaseError (or a subclass) in the future or as the live query's failure.
class KORVANE_APP_EXPORT AppDatabase : public QObject {
    Q_OBJECT

public:
    static constexpr int schemaVersion = 13;
    static constexpr int defaultRecentLimit = 5;

    struct Options {
        // The database file.
        QString path;
        Database::Threading threading = Database::Threading::OwnThread;
        // The application database that settings and recent connections are forwarded to;
        // null for the application database itself and for files opened only to be read.
        AppDatabase* appDb = nullptr;
        // The source of the current time; the system clock when null.
        Clock* clock = nullptr;
    };

    explicit AppDatabase(Options options, QObject* parent = nullptr);
    // Waits for the statements already issued, then closes the file and ends its thread. A node
    // database's job that still uses this database (hideChannel) keeps its layer open until the
    // job has finished; the layer is then closed from this object's thread.
    ~AppDatabase() override;

    // The application's data folder, where the database files live.
    static QString defaultDirectory();
    // "meshtastic": the name of the application database.
    static QString appDbName();
    // "node_" and the node number in decimal.
    static QString nodeDbName(quint32 nodeNum);
    // The file of the database called `name` in `directory`: the name followed by ".sqlite".
    static QString pathOf(const QString& directory, const QString& name);
    // The setting that holds the hidden channel keys.
    static QString hiddenChannelsKey();

    // The application database "meshtastic" in `directory`, on a thread of its own.
    static std::unique_ptr<AppDatabase> openApp(
        const QString& directory = defaultDirectory(), Clock& clock = Clock::system());
    // The node database of `nodeNum`, beside `appDb`'s file, on a thread of its own, forwarding
    // settings and recent connections to `appDb` (which must outlive it).
    static std::unique_ptr<AppDatabase> forNode(quint32 nodeNum, AppDatabase& appDb);

    const QString& path() const;
    // The folder of the file.
    QString directory() const;
    // The database forwarded to; null when this one keeps its own settings.
    AppDatabase* appDb() const;
    // True when settings and recent connections go to another database.
    bool forwards() const { return m_forwards; }
    Clock& clock() const { return m_clock; }
    // The layer underneath, for the typed writes of the services that fill the tables.
    Database& database() { return *m_db; }
    const DatabaseSchema& schema() const { return m_schema; }

    // Closes the file after the statements already issued and ends its thread.
    QFuture<void> close();

    // A live query over `tables` (SQL names) on this database; the base of every watch
    // operation. `query` runs on the database's thread.
    template <class T>
    std::unique_ptr<LiveQuery<T>> watch(
        QSet<QString> tables, typename LiveQuery<T>::Query query) const
    {
        return std::make_unique<LiveQuery<T>>(*m_db, std::move(tables), std::move(query));
    }

    // --- settings (forwarded)

    // The value of `key`, or none.
    QFuture<std::optional<QString>> getSetting(const QString& key);
    // Stores `value` under `key`, replacing an earlier value; the row id.
    QFuture<qint64> setSetting(const QString& key, const QString& value);
    std::unique_ptr<LiveQuery<std::optional<QString>>> watchSetting(const QString& key);
    std::unique_ptr<LiveQuery<QMap<QString, QString>>> watchSettings();

    // --- read marks (this database's own, never forwarded)
    //
    // A chat's read mark is stored in the settings table of the database that holds the chat's
    // texts, under the chat's read key (channelReadKey, directReadKey). The file a node
    // database was split from can hold older marks there, copied with the rest of the settings.

    // "chat.read." and the channel key: the read key of a channel chat.
    static QString channelReadKey(const QString& channelKey);
    // "dm.read." and the node number in decimal: the read key of a direct chat.
    static QString directReadKey(quint32 nodeNum);
    // Whether `key` is a chat's read key (either form).
    static bool isReadKey(const QString& key);
    // The text stored under the read key `key` in this database itself, or none.
    QFuture<std::optional<QString>> readMark(const QString& key);
    // The same, live.
    std::unique_ptr<LiveQuery<std::optional<QString>>> watchReadMark(const QString& key);
    // Stores `mark` (ISO-8601 with milliseconds) under the read key `key` in this database
    // itself, unless the mark stored there is as late or later: a mark never moves back, so a
    // look at the feed judged against a marker that has not caught up with the last write yet
    // cannot undo that write. A stored text that is no time is replaced. Whether it was stored.
    QFuture<bool> setReadMark(const QString& key, const QDateTime& mark);

    // --- recent connections (forwarded)

    // Remembers a connection that became ready now: kind name ("ble", "tcp", "serial"), address,
    // display name and the own node number when known; updates the row of the same kind and
    // address. The row id.
    QFuture<qint64> touchRecent(const QString& kind, const QString& address, const QString& name,
        std::optional<quint32> nodeNum);
    // The most recently used connections, newest first, at most `limit`.
    std::unique_ptr<LiveQuery<QList<RecentConnection>>> watchRecent(int limit = defaultRecentLimit);
    // The same, read once.
    QFuture<QList<RecentConnection>> recent(int limit = defaultRecentLimit);
    // Forgets one remembered connection; the number of rows deleted.
    QFuture<qint64> forgetRecent(const QString& kind, const QString& address);

    // --- channels

    // Every channel by ascending index.
    std::unique_ptr<LiveQuery<QList<MeshChannel>>> watchChannels();
    // Stores a channel the radio reported, replacing the row of the same index; the row id.
    QFuture<qint64> upsertChannel(const meshtastic::Channel& channel);

    // --- channel import

    // A configuration cache row: key ("config.lora") and the encoded message.
    using ConfigRow = std::pair<QString, QByteArray>;
    // Stores the channels (each as upsertChannel does) and, when given, the configuration cache
    // row (as storeConfigBlob does) in one transaction: an import is kept whole or not at all, and
    // live queries see it once.
    QFuture<void> storeChannels(
        const QList<meshtastic::Channel>& channels, std::optional<ConfigRow> config = std::nullopt);

    // --- hidden channels (the key set lives in the application database's settings)

    // The channel keys in a stored setting text: the texts of a JSON array, in order of first
    // appearance; anything unreadable is the empty list.
    static QStringList parseHiddenChannels(const std::optional<QString>& text);
    QFuture<QStringList> hiddenChannels();
    std::unique_ptr<LiveQuery<QStringList>> watchHiddenChannels();
    // Adds the key to the hidden set and deletes that channel's messages known only from the
    // mirror, as one step: both happen or neither does. The set lives in the application
    // database, so a node database deletes in a transaction that commits only after the set is
    // stored, and takes the key out again when that commit fails.
    QFuture<void> hideChannel(const QString& channelKey);
    // Removes the key from the hidden set; deleted messages stay deleted.
    QFuture<void> unhideChannel(const QString& channelKey);

    // --- messages and feeds (statements in FeedQueries)
    //
    // Feeds come newest first by instant; times compare as instants, whatever offset a stored
    // time carries. A channel chat holds the messages sent to everyone under its key, and leaves
    // out the rows only the mirror reported unless `includeMirror`; a direct chat holds every
    // message from or to the peer that is not sent to everyone.

    // The newest `limit` messages of a channel chat.
    std::unique_ptr<LiveQuery<QList<Message>>> watchChannelMessages(
        const QString& channelKey, bool includeMirror, int limit);
    // The newest `limit` messages of the direct chat with `peer`, both directions.
    std::unique_ptr<LiveQuery<QList<Message>>> watchDirectMessages(quint32 peer, int limit);
    // Every direct message, for the list of direct chats.
    std::unique_ptr<LiveQuery<QList<Message>>> watchAllDirect();
    // The newest direct message of each peer, most recent first: what the list of direct chats
    // shows, without reading every direct message.
    std::unique_ptr<LiveQuery<QList<Message>>> watchConversations();
    // Whether at least one direct message went from or to `peer`.
    std::unique_ptr<LiveQuery<bool>> watchHasDirectChat(quint32 peer);
    // Received messages of a channel chat later than the read marker (all without one); a
    // message received at the marker itself is read. `withTimes`, with their times while they
    // are few.
    std::unique_ptr<LiveQuery<UnreadTally>> watchUnreadCount(const QString& channelKey,
        const std::optional<QDateTime>& readMarker, bool includeMirror, bool withTimes = false);
    // Messages received from `peer` later than the read marker (all without one), mirror-only
    // rows included.
    std::unique_ptr<LiveQuery<UnreadTally>> watchDirectUnread(
        quint32 peer, const std::optional<QDateTime>& readMarker, bool withTimes = false);
    // The keys of the channel chats that have messages, each once, never the empty key.
    std::unique_ptr<LiveQuery<QStringList>> watchMessageChannelKeys(bool includeMirror);
    // The smallest mirror id of any message, none when the mirror reported none; older history
    // is asked for below it.
    QFuture<std::optional<qint64>> oldestMirrorId();
    // Messages of the feed at or after `time` (so a message's own time counts it). Fails with
    // FeedQueryError, before any statement, when the feed names no chat.
    QFuture<qint64> feedCountSince(const QDateTime& time, const FeedFilter& feed);
    // The newest rows of the feed that the search reads (FeedQueries::searchLimit), reactions
    // left out. Fails like feedCountSince.
    QFuture<QList<Message>> feedForSearch(const FeedFilter& feed);
    // The messages of the feed within `range`, newest first, and whether the chat has messages
    // beyond either end. Fails like feedCountSince.
    std::unique_ptr<LiveQuery<FeedPage>> watchFeedRange(
        const FeedFilter& feed, const FeedRange& range);
    // A step of up to `count` messages along the feed from `from` (not counted), towards older
    // messages or newer ones. Fails like feedCountSince.
    QFuture<FeedStep> feedStep(const FeedFilter& feed, const FeedKey& from, bool older, int count);
    // The key of the oldest received message of the feed after `readMarker`; none when every
    // received message is read. Fails like feedCountSince.
    QFuture<std::optional<FeedKey>> feedFirstUnread(
        const FeedFilter& feed, const QDateTime& readMarker);
    // Deletes the direct chat with `peer`, both directions; messages sent to everyone stay. The
    // number of rows deleted.
    QFuture<qint64> deleteDirectChat(quint32 peer);

    // --- nodes and resets

    // The nodes, favourites first, then by last heard (newest first, never-heard last); only
    // nodes on the radio unless `includeMirror`.
    std::unique_ptr<LiveQuery<QList<Node>>> watchNodes(bool includeMirror);
    // The names of the nodes `nums` that have a row, by ascending number: each Node holds only
    // the number, the long and short name, the public key and the unmessagable flag, every other
    // field at its default; only nodes on the radio unless `includeMirror`. What a list of a few
    // nodes shows (the chat list's peers): it reads neither every node nor the columns that
    // change with each packet heard (signal, battery, last heard), so such a change is not
    // announced as a new result.
    std::unique_ptr<LiveQuery<QList<Node>>> watchNodeNamesIn(
        const QList<quint32>& nums, bool includeMirror);
    // The names of every node, by ascending number: each Node holds only the number, the long
    // and short name, both public keys, the unmessagable and the ignored flag; only nodes on the
    // radio unless `includeMirror`. What a chat shows of its authors and its peer: a packet heard
    // changes none of it, so the texts of a busy mesh are not announced as new results.
    std::unique_ptr<LiveQuery<QList<Node>>> watchNodeNames(bool includeMirror);
    // Copies last_heard into first_heard where that is still empty; the number of rows changed.
    QFuture<qint64> fillFirstHeard();
    // After the radio's node list was reset: nodes known only through the radio go, the others
    // lose their radio and favourite marks; the own node, and with `keepFavorites` the
    // favourites, keep everything. One transaction.
    QFuture<void> resetRadioNodes(quint32 ownNodeNum, bool keepFavorites);
    // After a factory reset: deletes every channel and every cached configuration section, in
    // one transaction.
    QFuture<void> clearDeviceConfig();
    // After the radio took a new owner: the names and the unmessagable flag of node `num`; no
    // other column changes. The number of rows changed (0 while the node has no row).
    QFuture<qint64> updateOwner(
        quint32 num, const QString& longName, const QString& shortName, bool isUnmessagable);

    // --- mirror service (the mirror ingest's reads and relay counts)

    // Counts one more relay of the message stored under the mirror's message id; the number of
    // rows changed (0 while that message is not stored).
    QFuture<qint64> addMirrorRelay(qint64 mirrorId);
    // Reads for work that runs inside a job of this database (Database::run), where the ingest
    // decides each row from what is stored.
    // The message with this packet id from this sender (the unique pair).
    static std::optional<Message> messageIn(
        Connection& connection, qint64 packetId, qint64 fromNum);
    static std::optional<Message> messageByMirrorIdIn(Connection& connection, qint64 mirrorId);

    // --- outgoing messages (the message sender)

    // Stores a text the user sends: `row` (an insert form naming packet id, sender, destination,
    // body and time, and the other columns it gives), marked outgoing and pending. The row id.
    QFuture<qint64> insertOutgoing(MessagesCompanion row);
    // Writes the delivery outcome of packet `packetId` on the user's own messages sent under that
    // id: the state, the routing error number and the acknowledgement proof number (NULL for
    // none). The number of rows changed (0 once a retry gave the row another packet id).
    QFuture<qint64> storeDeliveryOutcome(qint64 packetId, AckState state,
        std::optional<qint64> ackError, std::optional<qint64> ackProof);
    // Puts the user's message `rowId` back to pending under a new packet id, sent at `sentAt`,
    // and forgets the outcome of the earlier attempt. The number of rows changed: 0 when the row
    // is gone or is not the user's own.
    QFuture<qint64> restartOutgoing(
        qint64 rowId, qint64 packetId, const QDateTime& sentAt, bool pkiEncrypted);

    // --- node actions: traceroute requests, favourites, ignored nodes, removal, own fixes

    // Stores a traceroute request before it is sent: packet id, target and time, no route yet,
    // not answered. The row id.
    QFuture<qint64> insertTracerouteRequest(
        qint64 requestId, quint32 targetNum, const QDateTime& time);
    // Deletes the traceroute row `id`; the number of rows deleted.
    QFuture<qint64> deleteTraceroute(qint64 id);
    // The traceroute row `id`.
    QFuture<std::optional<TracerouteRecord>> traceroute(qint64 id);
    static std::optional<TracerouteRecord> readTraceroute(Connection& connection, qint64 id);
    // The newest `limit` traceroute rows to node `targetNum`, newest first (by the instant of
    // their time, then by id).
    static QList<TracerouteRecord> readTraceroutesTo(
        Connection& connection, quint32 targetNum, int limit);
    // Sets only the favourite or ignored mark of node `num`; the number of rows changed (0 when
    // the node has no row).
    QFuture<qint64> setNodeFavorite(quint32 num, bool favorite);
    QFuture<qint64> setNodeIgnored(quint32 num, bool ignored);
    // Deletes the row of node `num`; what else was stored about the node stays. The number of
    // rows deleted.
    QFuture<qint64> deleteNode(quint32 num);
    // Writes only the point of node `num`: latitude, longitude and altitude (NULL for none). The
    // number of rows changed.
    QFuture<qint64> setNodePoint(
        quint32 num, double latitude, double longitude, std::optional<qint64> altitude);

    // --- alerts: the newest rows the message and traceroute alert watchers examine

    // The largest message row id; 0 while there are no messages.
    QFuture<qint64> maxMessageId();
    // The same, re-run after every write to the messages table; announced when it changes.
    std::unique_ptr<LiveQuery<qint64>> watchMaxMessageId();
    // The messages whose row id is above `afterId`, by ascending id, at most `limit`.
    QFuture<QList<Message>> messagesAfter(qint64 afterId, int limit);
    // One row of readMessagesAfter: the message, or why its stored values cannot be read.
    struct MessageRead {
        qint64 id = 0;
        std::optional<Message> message;
        QString error;
    };
    // The same rows, each read on its own: a row holding a value that cannot be read (a time
    // that is not ISO-8601, a delivery state of a newer version) comes back with its id and the
    // reason instead of failing the whole batch.
    QFuture<QList<MessageRead>> readMessagesAfter(qint64 afterId, int limit);
    // The message stored first under packet id `packetId`, whoever sent it; inside a job.
    static std::optional<Message> messageByPacketIdIn(Connection& connection, qint64 packetId);
    // The `limit` traceroute rows with the highest ids, highest first.
    std::unique_ptr<LiveQuery<QList<TracerouteRecord>>> watchRecentTraceroutes(int limit);

    // --- configuration cache writes (the admin settings writer)

    // Stores `data` under `key` ("config.lora", "module.mqtt", "ringtone"), replacing the row of
    // that key, with `updated` set to the current local time; the row id.
    QFuture<qint64> storeConfigBlob(const QString& key, const QByteArray& data);
    // Replaces the row of `key` with `data` only while it still holds `expected` (a rewrite that
    // must not undo a newer write); the number of rows changed, 0 when the row had moved on.
    QFuture<qint64> replaceConfigBlob(
        const QString& key, const QByteArray& expected, const QByteArray& data);

    // --- single rows and statements of the packet router. The static forms run inside a job
    // that already holds the connection (Database::run), so that one received message is
    // written by one job on the database's thread.

    // The my_node row (id 0); none before any radio reported itself to this database.
    QFuture<std::optional<MyNodeRecord>> myNode();
    static std::optional<MyNodeRecord> readMyNode(Connection& connection);
    // The row of node `num`.
    QFuture<std::optional<Node>> node(quint32 num);
    static std::optional<Node> readNode(Connection& connection, quint32 num);
    // The cached configuration row under `key` ("config.lora", "module.mqtt", "ringtone").
    QFuture<std::optional<ConfigBlob>> configBlob(const QString& key);
    std::unique_ptr<LiveQuery<std::optional<ConfigBlob>>> watchConfigBlob(const QString& key);
    static std::optional<ConfigBlob> readConfigBlob(Connection& connection, const QString& key);
    // The channel row of slot `index`.
    static std::optional<MeshChannel> readChannel(Connection& connection, qint64 index);
    // upsertChannel() inside a running job.
    static void storeChannel(Connection& connection, const meshtastic::Channel& channel);
    // fillFirstHeard() inside a running job; the number of rows changed.
    static qint64 fillFirstHeard(Connection& connection);
    // Set by the packet router's job that first filled first_heard in every row of this
    // database; its later jobs fill it only in the rows they write (see PacketRouter). Shared
    // with those jobs, which run on the database's thread.
    const std::shared_ptr<std::atomic_bool>& firstHeardFilled() const { return m_firstHeardFilled; }

private:
    // The database that holds the settings: this one, the application database, or null when
    // that has been destroyed.
    AppDatabase* settingsHolder() const;
    QFuture<void> editHiddenChannels(const QString& channelKey, bool hide);

    // Shared with the jobs of node databases that write to this one from their own thread.
    std::shared_ptr<Database> m_db;
    DatabaseSchema m_schema;
    QPointer<AppDatabase> m_appDb;
    bool m_forwards = false;
    Clock& m_clock;
    std::shared_ptr<std::atomic_bool> m_firstHeardFilled
        = std::make_shared<std::atomic_bool>(false);
};

} // namespace korvane
