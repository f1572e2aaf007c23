#include "data/database/feed_queries.h"

#include "core/proto/node_num.h"
#include "data/database/connection.h"
#include "data/database/date_time_codec.h"
#include "data/database/feed_query_error.h"
#include "data/database/sql_expression.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using M = MessagesTable;

    QList<Message> readMessages(
        Connection& connection, const QString& sql, const QList<SqlValue>& parameters)
    {
        const MessagesTable table;
        return connection.select(
            sql, parameters, [&](const ResultRow& row) { return table.map(row); });
    }

    // Rows are large (a few hundred bytes): growing a list of thousands of them step by step
    // moves every row several times into freshly touched memory, which cost as much as mapping
    // the rows themselves. A search reads up to `expected` rows and usually gets that many.
    QList<Message> readMessages(Connection& connection, const QString& sql,
        const QList<SqlValue>& parameters, qsizetype expected)
    {
        const MessagesTable table;
        QList<Message> rows;
        rows.reserve(expected);
        connection.query(
            sql, parameters, [&](const ResultRow& row) { rows.append(table.map(row)); });
        return rows;
    }

    qint64 readCount(Connection& connection, const QString& sql, const QList<SqlValue>& parameters)
    {
        const std::optional<SqlValue> value = connection.selectValue(sql, parameters);
        return value && value->type() == SqlValue::Type::Integer ? value->integer() : 0;
    }

    // The count of `countSql` and, `withTimes` while it is small, the times `timesSql` reads of
    // the same rows.
    UnreadTally readTally(Connection& connection, const QString& countSql, const QString& timesSql,
        const QList<SqlValue>& parameters, bool withTimes)
    {
        UnreadTally tally;
        tally.count = readCount(connection, countSql, parameters);
        if (!withTimes || tally.count <= 0 || tally.count > UnreadTally::listedLimit)
            return tally;
        connection.query(timesSql, parameters, [&tally](const ResultRow& row) {
            const SqlValue value = row.value(0);
            if (value.type() == SqlValue::Type::Integer)
                tally.times.append(value.integer());
        });
        std::sort(tally.times.begin(), tally.times.end());
        // Both reads run in one job on the database's thread, which nothing writes between; a
        // row without a time it can read is a count without times rather than a wrong list.
        if (!tally.isListed())
            tally.times.clear();
        return tally;
    }

} // namespace

FeedQueries::Statements::Statements()
{
    const QString broadcast = QString::number(proto::kBroadcastNum);
    const QString select = M::info().selectStatement();
    const QString count = u"SELECT COUNT(\"id\") FROM \"messages\""_s;
    // A row's instant in milliseconds since the epoch (SQLite keeps it as whole milliseconds; the
    // Julian day of the epoch is 2440587.5).
    const QString times = u"SELECT CAST(ROUND((JULIANDAY(\"rx_time\") - 2440587.5) * 86400000) "
                          u"AS INTEGER) FROM \"messages\""_s;
    const QString visible = u" AND (\"heard_on_radio\" = 1 OR \"is_outgoing\" = 1)"_s;
    const QString notReaction = u" AND \"emoji\" = 0"_s;
    const QString received = u" AND \"is_outgoing\" = 0"_s;
    // Newest first by the feed's key (the instant, then the id), as ranges and steps are
    // bounded: the rows of a page are exactly those of the range that holds it, whatever
    // offsets rows of one instant were stored under.
    const QString newest = u" ORDER BY JULIANDAY(\"rx_time\") DESC, \"id\" DESC"_s;
    // A time prefix that only cuts the index range: a stored text whose instant is
    // later than ?2 has a wall-clock date at most a day before ?2's.
    auto since = [](const QString& comparison) {
        return u" AND \"rx_time\" >= date(?2, '-2 days') AND JULIANDAY(\"rx_time\") "_s + comparison
            + u" JULIANDAY(?2)"_s;
    };
    // A page of `where`, newest first, at most ?2 rows, read from the stored-text range
    // that can hold them (see the class comment): when fewer rows exist, all of them.
    auto indexedPage = [&](const QString& where) {
        return select + u" WHERE "_s + where
            + u" AND \"rx_time\" >= COALESCE((SELECT date(substr(\"rx_time\", 1, 10), "
              u"'-2 days') FROM \"messages\" WHERE "_s
            + where + u" ORDER BY \"rx_time\" DESC LIMIT 1 OFFSET ?2 - 1), '')"_s + newest
            + u" LIMIT ?2"_s;
    };

    const QString direct = u"\"to_num\" <> "_s + broadcast;
    const QString fromPeer = direct + u" AND \"from_num\" = ?1"_s + received;
    // The two sides of a direct chat, each on its own index: the messages from the peer, and
    // those to it from anybody else (a message from the peer to itself is on the first side).
    const QString fromSide = direct + u" AND \"from_num\" = ?1"_s;
    const QString toSide = direct + u" AND \"to_num\" = ?1 AND \"from_num\" <> ?1"_s;
    // A page of a direct chat: as a channel page, a stored text bounds the range that is
    // sorted by instant. Each side is walked newest first on its index to its ?2-th row; the
    // later of the two is no later than the ?2-th row of the chat, so two days below it no row
    // of the page is missed (a side with fewer rows has none, and without any the whole chat is
    // read).
    auto directPageOf = [&](const QString& also) {
        auto limitThOf = [&](const QString& side) {
            return u"COALESCE((SELECT \"rx_time\" FROM \"messages\" WHERE "_s + side + also
                + u" ORDER BY \"rx_time\" DESC LIMIT 1 OFFSET ?2 - 1), '')"_s;
        };
        const QString inRange = u" AND \"rx_time\" >= COALESCE(date(substr(max("_s
            + limitThOf(fromSide) + u", "_s + limitThOf(toSide) + u"), 1, 10), '-2 days'), '')"_s;
        return u"SELECT * FROM ("_s + select + u" WHERE "_s + fromSide + also + inRange
            + u" UNION ALL "_s + select + u" WHERE "_s + toSide + also + inRange + u")"_s + newest
            + u" LIMIT ?2"_s;
    };
    // Each stored key once, in key order, found by stepping along the index from one key to
    // the next larger one: a few index searches per key instead of a read of every row.
    const QString storedKeys = u"WITH RECURSIVE \"keys\"(\"key\") AS (SELECT '' UNION ALL SELECT "
                               u"(SELECT \"channel_key\" FROM \"messages\" WHERE \"channel_key\" > "
                               u"\"keys\".\"key\" ORDER BY \"channel_key\" LIMIT 1) FROM \"keys\" "
                               u"WHERE \"keys\".\"key\" IS NOT NULL) "_s;
    for (int includeMirror = 0; includeMirror < 2; ++includeMirror) {
        const QString channelChat = u"\"channel_key\" = ?1 AND \"to_num\" = "_s + broadcast
            + (includeMirror ? QString() : visible);
        channelPage[includeMirror] = indexedPage(channelChat);
        channelSearch[includeMirror] = indexedPage(channelChat + notReaction);
        channelUnread[includeMirror] = count + u" WHERE "_s + channelChat + received;
        channelUnreadSince[includeMirror] = channelUnread[includeMirror] + since(u">"_s);
        channelUnreadTimes[includeMirror] = times + u" WHERE "_s + channelChat + received;
        channelUnreadTimesSince[includeMirror] = channelUnreadTimes[includeMirror] + since(u">"_s);
        channelCountSince[includeMirror] = count + u" WHERE "_s + channelChat + since(u">="_s);
        channelKeys[includeMirror] = storedKeys
            + u"SELECT \"key\" FROM \"keys\" WHERE \"key\" <> '' AND EXISTS (SELECT 1 FROM "
              u"\"messages\" WHERE \"channel_key\" = \"keys\".\"key\" AND \"to_num\" = "_s
            + broadcast + (includeMirror ? QString() : visible) + u") ORDER BY \"key\""_s;
    }
    directPage = directPageOf(QString());
    directSearch = directPageOf(notReaction);
    directUnread = count + u" WHERE "_s + fromPeer;
    directUnreadSince = directUnread + since(u">"_s);
    directUnreadTimes = times + u" WHERE "_s + fromPeer;
    directUnreadTimesSince = directUnreadTimes + since(u">"_s);
    directCountSince = u"SELECT ("_s + count + u" WHERE "_s + fromSide + since(u">="_s) + u") + ("_s
        + count + u" WHERE "_s + toSide + since(u">="_s) + u")"_s;
    allDirect = select + u" WHERE "_s + direct + newest;
    // The peer as Message's 32-bit node number, so that the chats group exactly as they do when
    // allDirect() is walked.
    const QString peerOfRow = u"((CASE WHEN \"is_outgoing\" = 1 THEN \"to_num\" ELSE \"from_num\" "
                              u"END) & 4294967295)"_s;
    conversations = select
        + u" WHERE \"id\" IN (SELECT \"id\" FROM (SELECT \"id\", ROW_NUMBER() "
          u"OVER (PARTITION BY "_s
        + peerOfRow + newest + u") AS \"rank\" FROM \"messages\" WHERE "_s + direct
        + u") WHERE \"rank\" = 1)"_s + newest;
    hasDirectChat = u"SELECT 1 WHERE EXISTS (SELECT 1 FROM \"messages\" WHERE "_s + fromSide
        + u") OR EXISTS (SELECT 1 FROM \"messages\" WHERE "_s + toSide + u")"_s;
    oldestMirrorId = u"SELECT MIN(\"mirror_id\") FROM \"messages\""_s;
    // Stored texts of one offset order as their instants do: a range of them walks the index.
    const QString storedBetween = u" AND \"rx_time\" >= ?2 AND \"rx_time\" < ?3 ORDER BY "
                                  u"\"rx_time\" DESC LIMIT 1"_s;
    channelLatestStored = u"SELECT \"rx_time\" FROM \"messages\" WHERE \"channel_key\" = ?1 AND "
                          u"\"to_num\" = "_s
        + broadcast + storedBetween;
    directLatestStored
        = u"SELECT \"rx_time\" FROM \"messages\" WHERE "_s + fromSide + storedBetween;

    // Ranges and steps along a feed, bounded by keys (see the class comment).
    const QString key = u" (JULIANDAY(\"rx_time\"), \"id\") "_s;
    const QString keyOldestFirst = u" ORDER BY JULIANDAY(\"rx_time\"), \"id\""_s;
    const QString keyColumns = u"SELECT \"rx_time\", \"id\" FROM \"messages\" WHERE "_s;
    // Rows of one side up to the key ?2/?3 and, `withOldest`, from the key ?4/?5.
    auto rangeOf = [&](const QString& where, bool withOldest) {
        QString sql = select + u" WHERE "_s + where
            + u" AND \"rx_time\" < date(?2, '+2 days') AND"_s + key + u"<= (JULIANDAY(?2), ?3)"_s;
        if (withOldest)
            sql += u" AND \"rx_time\" >= date(?4, '-2 days') AND"_s + key
                + u">= (JULIANDAY(?4), ?5)"_s;
        return sql;
    };
    // Whether one side has a row beyond the key ?2/?3.
    auto beyondOf = [&](const QString& where, bool older) {
        return u"EXISTS (SELECT 1 FROM \"messages\" WHERE "_s + where
            + (older ? u" AND \"rx_time\" < date(?2, '+2 days') AND"_s + key
                        + u"< (JULIANDAY(?2), ?3))"_s
                     : u" AND \"rx_time\" >= date(?2, '-2 days') AND"_s + key
                        + u"> (JULIANDAY(?2), ?3))"_s);
    };
    // The keys of one side beyond the key ?2/?3 that a step of ?4 rows can pass: on the far
    // side no further than two (or three) days from the date of the (?4 + 1)-th row that is surely
    // beyond the key, or to the end when there are not that many.
    auto stepOf = [&](const QString& where, bool older) {
        if (older)
            return keyColumns + where + u" AND \"rx_time\" < date(?2, '+2 days') AND"_s + key
                + u"< (JULIANDAY(?2), ?3) AND \"rx_time\" >= COALESCE((SELECT "
                  u"date(substr(\"rx_time\", 1, 10), '-2 days') FROM \"messages\" WHERE "_s
                + where
                + u" AND \"rx_time\" < date(?2, '-2 days') ORDER BY \"rx_time\" DESC LIMIT 1 "
                  u"OFFSET ?4), '')"_s;
        return keyColumns + where + u" AND \"rx_time\" >= date(?2, '-2 days') AND"_s + key
            + u"> (JULIANDAY(?2), ?3) AND \"rx_time\" < COALESCE((SELECT "
              u"date(substr(\"rx_time\", 1, 10), '+3 days') FROM \"messages\" WHERE "_s
            + where
            + u" AND \"rx_time\" >= date(?2, '+2 days') ORDER BY \"rx_time\" LIMIT 1 OFFSET "
              u"?4), '9999')"_s;
    };
    auto stepStatement = [&](const QStringList& sides, bool older) {
        QStringList parts;
        for (const QString& side : sides)
            parts << stepOf(side, older);
        return u"SELECT * FROM ("_s + parts.join(u" UNION ALL "_s) + u")"_s
            + (older ? newest : keyOldestFirst) + u" LIMIT ?4 + 1"_s;
    };
    // The oldest received row of one side after the time ?2, found among the rows up to three
    // days past the date of the first one surely after it.
    auto firstUnreadOf = [&](const QString& where) {
        return keyColumns + where
            + u" AND \"rx_time\" >= date(?2, '-2 days') AND JULIANDAY(\"rx_time\") > "
              u"JULIANDAY(?2) AND \"rx_time\" < COALESCE((SELECT date(substr(\"rx_time\", 1, "
              u"10), '+3 days') FROM \"messages\" WHERE "_s
            + where
            + u" AND \"rx_time\" >= date(?2, '+2 days') ORDER BY \"rx_time\" LIMIT 1), "
              u"'9999')"_s
            + keyOldestFirst + u" LIMIT 1"_s;
    };
    for (int includeMirror = 0; includeMirror < 2; ++includeMirror) {
        const QString channelChat = u"\"channel_key\" = ?1 AND \"to_num\" = "_s + broadcast
            + (includeMirror ? QString() : visible);
        for (int withOldest = 0; withOldest < 2; ++withOldest)
            channelRange[includeMirror][withOldest]
                = rangeOf(channelChat, withOldest != 0) + newest;
        channelNewer[includeMirror] = u"SELECT "_s + beyondOf(channelChat, false);
        channelOlder[includeMirror] = u"SELECT "_s + beyondOf(channelChat, true);
        channelStepNewer[includeMirror] = stepStatement({ channelChat }, false);
        channelStepOlder[includeMirror] = stepStatement({ channelChat }, true);
        channelFirstUnread[includeMirror] = firstUnreadOf(channelChat + received);
    }
    for (int withOldest = 0; withOldest < 2; ++withOldest)
        directRange[withOldest] = u"SELECT * FROM ("_s + rangeOf(fromSide, withOldest != 0)
            + u" UNION ALL "_s + rangeOf(toSide, withOldest != 0) + u")"_s + newest;
    directNewer = u"SELECT "_s + beyondOf(fromSide, false) + u" OR "_s + beyondOf(toSide, false);
    directOlder = u"SELECT "_s + beyondOf(fromSide, true) + u" OR "_s + beyondOf(toSide, true);
    directStepNewer = stepStatement({ fromSide, toSide }, false);
    directStepOlder = stepStatement({ fromSide, toSide }, true);
    directFirstUnread = firstUnreadOf(fromPeer);
}

const FeedQueries::Statements& FeedQueries::statements()
{
    static const Statements instance;
    return instance;
}

QList<Message> FeedQueries::channelMessages(
    Connection& connection, const QString& channelKey, bool includeMirror, qint64 limit)
{
    const qint64 rows = std::max<qint64>(limit, 0);
    return readMessages(connection, statements().channelPage[includeMirror], { channelKey, rows },
        std::min(rows, searchLimit));
}

QList<Message> FeedQueries::directMessages(Connection& connection, quint32 peer, qint64 limit)
{
    const qint64 rows = std::max<qint64>(limit, 0);
    return readMessages(
        connection, statements().directPage, { qint64(peer), rows }, std::min(rows, searchLimit));
}

QList<Message> FeedQueries::allDirect(Connection& connection)
{
    return readMessages(connection, statements().allDirect, {});
}

QList<Message> FeedQueries::conversations(Connection& connection)
{
    return readMessages(connection, statements().conversations, {});
}

bool FeedQueries::hasDirectChat(Connection& connection, quint32 peer)
{
    return connection.selectValue(statements().hasDirectChat, { SqlValue(qint64(peer)) })
        .has_value();
}

UnreadTally FeedQueries::unreadCount(Connection& connection, const QString& channelKey,
    const std::optional<QString>& marker, bool includeMirror, bool withTimes)
{
    const Statements& sql = statements();
    if (!marker)
        return readTally(connection, sql.channelUnread[includeMirror],
            sql.channelUnreadTimes[includeMirror], { channelKey }, withTimes);
    return readTally(connection, sql.channelUnreadSince[includeMirror],
        sql.channelUnreadTimesSince[includeMirror], { channelKey, *marker }, withTimes);
}

UnreadTally FeedQueries::directUnread(
    Connection& connection, quint32 peer, const std::optional<QString>& marker, bool withTimes)
{
    const Statements& sql = statements();
    if (!marker)
        return readTally(
            connection, sql.directUnread, sql.directUnreadTimes, { qint64(peer) }, withTimes);
    return readTally(connection, sql.directUnreadSince, sql.directUnreadTimesSince,
        { qint64(peer), *marker }, withTimes);
}

QStringList FeedQueries::channelKeys(Connection& connection, bool includeMirror)
{
    QStringList keys;
    connection.query(statements().channelKeys[includeMirror], {},
        [&](const ResultRow& row) { keys.append(row.value(0).text()); });
    return keys;
}

std::optional<qint64> FeedQueries::oldestMirrorId(Connection& connection)
{
    const std::optional<SqlValue> value = connection.selectValue(statements().oldestMirrorId);
    if (!value || value->type() != SqlValue::Type::Integer)
        return std::nullopt;
    return value->integer();
}

qint64 FeedQueries::countSince(Connection& connection, const FeedFilter& feed, const QString& time)
{
    checkFeed(feed);
    if (feed.peer)
        return readCount(connection, statements().directCountSince, { qint64(*feed.peer), time });
    return readCount(
        connection, statements().channelCountSince[feed.includeMirror], { *feed.channelKey, time });
}

QList<Message> FeedQueries::forSearch(Connection& connection, const FeedFilter& feed)
{
    checkFeed(feed);
    if (feed.peer)
        return readMessages(connection, statements().directSearch,
            { qint64(*feed.peer), searchLimit }, searchLimit);
    return readMessages(connection, statements().channelSearch[feed.includeMirror],
        { *feed.channelKey, searchLimit }, searchLimit);
}

FeedPage FeedQueries::range(Connection& connection, const FeedFilter& feed,
    const std::optional<std::pair<QString, qint64>>& oldest,
    const std::pair<QString, qint64>& newest)
{
    checkFeed(feed);
    const Statements& sql = statements();
    const SqlValue chat = feed.peer ? SqlValue(qint64(*feed.peer)) : SqlValue(*feed.channelKey);
    QList<SqlValue> parameters { chat, newest.first, newest.second };
    if (oldest)
        parameters << oldest->first << oldest->second;
    FeedPage page;
    page.rows = readMessages(connection,
        feed.peer ? sql.directRange[oldest.has_value()]
                  : sql.channelRange[feed.includeMirror][oldest.has_value()],
        parameters);
    const auto beyond = [&](const QString& statement, const std::pair<QString, qint64>& edge) {
        return readCount(connection, statement, { chat, edge.first, edge.second }) != 0;
    };
    page.newerExist
        = beyond(feed.peer ? sql.directNewer : sql.channelNewer[feed.includeMirror], newest);
    page.olderExist = oldest
        && beyond(feed.peer ? sql.directOlder : sql.channelOlder[feed.includeMirror], *oldest);
    return page;
}

FeedStep FeedQueries::step(Connection& connection, const FeedFilter& feed, const QString& time,
    qint64 id, bool older, qint64 count)
{
    checkFeed(feed);
    const Statements& sql = statements();
    const QString& statement = feed.peer ? (older ? sql.directStepOlder : sql.directStepNewer)
                                         : (older ? sql.channelStepOlder[feed.includeMirror]
                                                  : sql.channelStepNewer[feed.includeMirror]);
    const SqlValue chat = feed.peer ? SqlValue(qint64(*feed.peer)) : SqlValue(*feed.channelKey);
    const qint64 rows = std::max<qint64>(count, 0);
    QList<FeedKey> keys;
    connection.query(statement, { chat, time, id, rows }, [&](const ResultRow& row) {
        if (const std::optional<QDateTime> at = DateTimeCodec::decode(row.value(0).text()))
            keys.append({ *at, row.value(1).integer() });
    });
    // One row more than the step was asked for tells that it did not reach the end.
    FeedStep step;
    step.reachedEnd = keys.size() <= rows;
    if (rows > 0 && !keys.isEmpty())
        step.last = keys.at(std::min<qsizetype>(keys.size(), rows) - 1);
    return step;
}

std::optional<FeedKey> FeedQueries::firstUnread(
    Connection& connection, const FeedFilter& feed, const QString& marker)
{
    checkFeed(feed);
    const Statements& sql = statements();
    std::optional<FeedKey> key;
    connection.query(feed.peer ? sql.directFirstUnread : sql.channelFirstUnread[feed.includeMirror],
        { feed.peer ? SqlValue(qint64(*feed.peer)) : SqlValue(*feed.channelKey), marker },
        [&](const ResultRow& row) {
            if (const std::optional<QDateTime> at = DateTimeCodec::decode(row.value(0).text()))
                key = FeedKey { *at, row.value(1).integer() };
        });
    return key;
}

qint64 FeedQueries::deleteDirectChat(Connection& connection, quint32 peer)
{
    const SqlExpression toNum = SqlExpression::column(M::toNum);
    const SqlExpression number = SqlExpression::value(qint64(peer));
    return connection.deleteWhere(M(),
        SqlExpression::allOf({
            SqlExpression::negate(
                SqlExpression::equal(toNum, SqlExpression::value(qint64(proto::kBroadcastNum)))),
            SqlExpression::anyOf({
                SqlExpression::equal(SqlExpression::column(M::fromNum), number),
                SqlExpression::equal(toNum, number),
            }),
        }));
}

void FeedQueries::checkFeed(const FeedFilter& feed)
{
    if (!feed.peer && (!feed.channelKey || feed.channelKey->isEmpty()))
        throw FeedQueryError(FeedQueryError::Reason::NoChat);
}

std::optional<QDateTime> FeedQueries::latestInSecond(Connection& connection,
    const QString& channelKey, std::optional<quint32> peer, const QDateTime& second)
{
    const std::optional<QString> from = DateTimeCodec::encode(second);
    const std::optional<QString> to = DateTimeCodec::encode(second.addSecs(1));
    if (!from || !to)
        return std::nullopt;
    const std::optional<SqlValue> value = peer
        ? connection.selectValue(statements().directLatestStored, { qint64(*peer), *from, *to })
        : connection.selectValue(statements().channelLatestStored, { channelKey, *from, *to });
    if (!value || value->type() != SqlValue::Type::Text)
        return std::nullopt;
    return DateTimeCodec::decode(value->text());
}

QString FeedQueries::timeText(const QDateTime& time)
{
    // As UTC: any valid instant has a text then, whatever offset the value carries.
    const std::optional<QString> text
        = time.isValid() ? DateTimeCodec::encode(time.toUTC()) : std::nullopt;
    if (!text)
        throw FeedQueryError(FeedQueryError::Reason::InvalidTime);
    return *text;
}

} // namespace korvane
