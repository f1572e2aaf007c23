#pragma once

#include "data/database/feed_filter.h"
#include "data/database/feed_range.h"
#include "data/database/messages_table.h"
#include "data/database/unread_tally.h"
#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace korvane {

class Connection;

// The statements behind the message and feed operations of AppDatabase: channel and direct
// feeds, unread counters, the channel keys that have messages, the rows the feed search reads,
// the oldest mirror id and the deletion of a direct chat. The statement functions run on the
// database's thread with the connection they are given; the argument checks run on the caller's
// thread, so that a bad call fails before any statement.
//
// Times compare as instants (JULIANDAY on both sides), and feeds, pages and ranges alike, come
// newest first by key: the instant, then the row id (rows of one instant are in the order they were
// stored, whatever offsets they were stored under). The stored text alone misorders rows written
// under different offsets (a daylight-saving fall-back, a machine moved to another zone): after a
// move westwards the last hour before the move sorts above everything newer and can push the newest
// messages out of a page. A channel page still walks the index on (channel_key, rx_time): the
// limit-th row by stored text bounds the range of stored texts that can hold one of the newest rows
// (two days below its date, since no offset reaches a day), and only that range is sorted by
// instant. Counts against a time use the same kind of bound. A direct chat is read as its two
// sides, the messages from the peer and those to it, each on its own index over the messages not
// sent to everyone (newest first by stored text); its pages take the same kind of bound, and its
// unread count reads the index of the first side alone.
//
// A range of a feed is bounded by keys (FeedKey: the instant, then the row id). Its rows, the
// steps that find the next bounds and the first unread message read the same kind of stored-text
// range around their key: a stored text is at most 14 hours from its instant, so two days around
// a key's date hold every row on the key's side of it, and a step of n rows is bounded on its far
// side by the n-th row that is surely beyond the key (three days past that row's date, since its
// date may lag its instant by a day).
//
// The chat list needs only the newest message of each direct chat: the scan ranks each peer's
// messages in the feed order on the light columns alone and reads the full rows of the first
// ones, so the tens of thousands of older direct messages are never built. The keys of the
// channels that have messages skip from key to key along the channel index and ask it once per
// key whether a visible message is there, instead of reading every channel message.
class KORVANE_APP_EXPORT FeedQueries {
public:
    // The rows the feed search reads at most.
    static constexpr qint64 searchLimit = 5000;

    // The statement texts, built once; public so that their query plans can be checked. Each
    // takes the chat (channel key or peer) as ?1 and, where it has one, the limit or the time as
    // ?2. The channel ones are indexed by the include-mirror flag.
    struct Statements {
        std::array<QString, 2> channelPage;
        std::array<QString, 2> channelSearch;
        std::array<QString, 2> channelUnread;
        std::array<QString, 2> channelUnreadSince;
        // The times of the rows the two above count, in milliseconds since the epoch.
        std::array<QString, 2> channelUnreadTimes;
        std::array<QString, 2> channelUnreadTimesSince;
        std::array<QString, 2> channelCountSince;
        std::array<QString, 2> channelKeys;
        QString directPage;
        QString directSearch;
        QString directUnread;
        QString directUnreadSince;
        QString directUnreadTimes;
        QString directUnreadTimesSince;
        QString directCountSince;
        QString allDirect;
        QString conversations;
        QString hasDirectChat;
        QString oldestMirrorId;
        // Rows of a range, newest first: ?1 the chat, ?2 and ?3 the newest key's time and id,
        // ?4 and ?5 the oldest key's. Indexed by the include-mirror flag, then by whether the
        // range has an oldest key.
        std::array<std::array<QString, 2>, 2> channelRange;
        std::array<QString, 2> directRange;
        // Whether a row lies beyond a key (?2 time, ?3 id), newer or older.
        std::array<QString, 2> channelNewer;
        std::array<QString, 2> channelOlder;
        QString directNewer;
        QString directOlder;
        // The keys of up to ?4 + 1 rows beyond a key (?2 time, ?3 id), nearest first.
        std::array<QString, 2> channelStepNewer;
        std::array<QString, 2> channelStepOlder;
        QString directStepNewer;
        QString directStepOlder;
        // The key of the oldest received row after a time (?2).
        std::array<QString, 2> channelFirstUnread;
        QString directFirstUnread;
        // The latest stored text of the chat's time in [?2, ?3) (the messages from the peer for
        // a direct chat).
        QString channelLatestStored;
        QString directLatestStored;

        Statements();
    };
    static const Statements& statements();

    // Channel messages of the key (sent to everyone), newest first, at most `limit`; rows only
    // the mirror reported (neither heard on the radio nor sent from here) unless `includeMirror`.
    static QList<Message> channelMessages(
        Connection& connection, const QString& channelKey, bool includeMirror, qint64 limit);
    // Direct messages from or to `peer`, newest first, at most `limit`.
    static QList<Message> directMessages(Connection& connection, quint32 peer, qint64 limit);
    // Every direct message, newest first.
    static QList<Message> allDirect(Connection& connection);
    // The newest direct message of each peer (its destination when sent from here, else its
    // sender), most recent first: the rows allDirect() holds first for each peer, in its order.
    static QList<Message> conversations(Connection& connection);
    // Whether any message that is not sent to everyone went from or to `peer`.
    static bool hasDirectChat(Connection& connection, quint32 peer);
    // Received channel messages of the key later than `marker` (all without one): how many,
    // and `withTimes`, when each came while they are few.
    static UnreadTally unreadCount(Connection& connection, const QString& channelKey,
        const std::optional<QString>& marker, bool includeMirror, bool withTimes = false);
    // The same for the direct messages received from `peer`.
    static UnreadTally directUnread(Connection& connection, quint32 peer,
        const std::optional<QString>& marker, bool withTimes = false);
    // Each non-empty channel key of the channel messages once, in key order.
    static QStringList channelKeys(Connection& connection, bool includeMirror);
    // The smallest mirror id of any row, none when no row has one.
    static std::optional<qint64> oldestMirrorId(Connection& connection);
    // Rows of the feed at or after `time`; the feed must have passed checkFeed().
    static qint64 countSince(Connection& connection, const FeedFilter& feed, const QString& time);
    // The newest searchLimit rows of the feed that are not reactions, newest first.
    static QList<Message> forSearch(Connection& connection, const FeedFilter& feed);
    // The rows of the feed from `oldest` (its start without one) to `newest`, both included,
    // newest first, and whether rows lie beyond either end. The keys' times are given as
    // timeText() makes them; the feed must have passed checkFeed().
    static FeedPage range(Connection& connection, const FeedFilter& feed,
        const std::optional<std::pair<QString, qint64>>& oldest,
        const std::pair<QString, qint64>& newest);
    // A step of up to `count` rows from the key (`time`, `id`) towards older or newer rows.
    static FeedStep step(Connection& connection, const FeedFilter& feed, const QString& time,
        qint64 id, bool older, qint64 count);
    // The key of the oldest received message after `marker`; none when there is none.
    static std::optional<FeedKey> firstUnread(
        Connection& connection, const FeedFilter& feed, const QString& marker);
    // Deletes the direct messages from or to `peer`; the number of rows deleted.
    static qint64 deleteDirectChat(Connection& connection, quint32 peer);

    // Refuses (FeedQueryError) a feed that names neither a peer nor a channel key.
    static void checkFeed(const FeedFilter& feed);
    // The text a time is compared as; refuses (FeedQueryError) a time that has none.
    static QString timeText(const QDateTime& time);
    // The latest instant among the messages of a chat heard in the second that starts at
    // `second` (a channel's key, or with `peer` the direct messages from that node), as stored
    // under the offset `second` carries; none when there is none.
    static std::optional<QDateTime> latestInSecond(Connection& connection,
        const QString& channelKey, std::optional<quint32> peer, const QDateTime& second);
};

} // namespace korvane
