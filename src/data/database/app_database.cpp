/*
 * Reads and writes the application database and the per-node databases through one class, handing
 * each statement to a Database layer as a job that answers with a future or as a live query tied
 * to table names. Settings, recent connections and the hidden channel list belong to the
 * application database: a node database passes those calls on through settingsHolder(), while read
 * marks, messages and nodes stay in its own file. Functions that take a Connection run inside a
 * job that is already under way. Bad feed arguments are found on the calling thread and come back
 * as a failed future or query, not as a throw.
 */
#include "data/database/app_database.h"

#include "core/proto/message_codec.h"
#include "data/database/database_error.h"
#include "data/database/feed_queries.h"
#include "data/database/feed_query_error.h"
#include "data/database/migrations.h"
#include "data/database/row_read_error.h"
#include "data/database/sqlite_temp_directory.h"
#include "data/database/table_mapping.h"

#include "meshtastic/channel.pb.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Both classes declare the schema version; the build stops when just one of them is raised.
    static_assert(AppDatabase::schemaVersion == Migrations::schemaVersion);

    // "SELECT" and the table's columns by name, in column order, then "FROM" and the table.
    QString selectFrom(const TableInfo& table) { return table.selectStatement(); }

    const QString selectSetting
        = selectFrom(AppSettingsTable::info()) + u" WHERE \"key\" = ? LIMIT 1"_s;
    const QString selectAllSettings = selectFrom(AppSettingsTable::info());
    const QString selectRecent
        = selectFrom(RecentConnectionsTable::info()) + u" ORDER BY \"last_used\" DESC LIMIT ?"_s;
    // "index" and "key" are SQL keywords, so these column names have to stay quoted.
    const QString selectChannels = selectFrom(ChannelsTable::info()) + u" ORDER BY \"index\" ASC"_s;
    // Favourites come first, then the most recently heard; a node without last_heard ends its
    // group. The string has to stay above the two node queries, because constants of one source
    // file are initialised in the order they are written.
    const QString nodesOrder = u" ORDER BY \"is_favorite\" DESC, \"last_heard\" DESC NULLS LAST"_s;
    const QString selectAllNodes = selectFrom(NodesTable::info()) + nodesOrder;
    const QString selectRadioNodes
        = selectFrom(NodesTable::info()) + u" WHERE \"on_radio\" = 1"_s + nodesOrder;
    // The table is read as a single record: just the row with id 0 counts.
    const QString selectMyNode = selectFrom(MyNodeTable::info()) + u" WHERE \"id\" = 0 LIMIT 1"_s;
    const QString selectNode = selectFrom(NodesTable::info()) + u" WHERE \"num\" = ? LIMIT 1"_s;
    const QString selectConfigBlob
        = selectFrom(ConfigBlobsTable::info()) + u" WHERE \"key\" = ? LIMIT 1"_s;
    const QString selectChannel
        = selectFrom(ChannelsTable::info()) + u" WHERE \"index\" = ? LIMIT 1"_s;
    // Touches rows that have a last_heard but no first_heard yet, so a repeated run leaves the
    // filled ones as they are.
    const QString fillFirstHeardStatement
        = u"UPDATE nodes SET first_heard = last_heard "
          u"WHERE first_heard IS NULL AND last_heard IS NOT NULL"_s;

    QString tableName(const TableInfo& table) { return table.name(); }

    // The first row a query yields, or none.
    template <class Table>
    std::optional<typename Table::Row> firstRow(
        Connection& connection, const QString& sql, const QList<SqlValue>& parameters)
    {
        // The statements passed in end in LIMIT 1, so the list holds one row at most. They also
        // select the table's own columns, which is what map() expects to find.
        const Table table;
        const QList<typename Table::Row> rows = connection.select(
            sql, parameters, [&](const ResultRow& row) { return table.map(row); });
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    }

    // Runs inside a job, for settings and read marks alike. A missing key gives none, which is not
    // the same as a stored empty string.
    std::optional<QString> readSetting(Connection& connection, const QString& key)
    {
        const AppSettingsTable table;
        const QList<AppSetting> rows = connection.select(
            selectSetting, { key }, [&](const ResultRow& row) { return table.map(row); });
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first().value();
    }

    // The conflict target is the key column, so writing an existing key replaces its value instead
    // of adding a second row.
    void writeSetting(Connection& connection, const QString& key, const QString& value)
    {
        connection.upsert(AppSettingsTable(), AppSettingsCompanion::insert(key, value),
            { &AppSettingsTable::key });
    }

    // Adds or removes one key, then stores the whole set sorted by UTF-16 code units as compact
    // JSON, which also replaces an unreadable value with a valid list.
    void editHidden(Connection& connection, const QString& channelKey, bool hide)
    {
        // This is a read, a change and a write, so the callers run it in a transaction; otherwise
        // two edits could each start from the same old list and one would be lost. Hiding a hidden
        // key or showing a visible one leaves the set unchanged.
        QStringList keys = AppDatabase::parseHiddenChannels(
            readSetting(connection, AppDatabase::hiddenChannelsKey()));
        if (hide && !keys.contains(channelKey))
            keys.append(channelKey);
        if (!hide)
            keys.removeAll(channelKey);
        // Sorting makes the stored text depend on the set alone, not on the order of edits: hiding
        // "b" and then "a" stores ["a","b"], as does the other way round.
        std::sort(keys.begin(), keys.end());
        const QByteArray json
            = QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact);
        writeSetting(connection, AppDatabase::hiddenChannelsKey(), QString::fromUtf8(json));
    }

    // The rows of the channel that only the mirror reported (neither heard on the radio nor sent
    // from here), whatever their destination.
    void deleteMirrorOnlyMessages(Connection& connection, const QString& channelKey)
    {
        using M = MessagesTable;
        connection.deleteWhere(M(),
            SqlExpression::allOf({
                SqlExpression::equal(
                    SqlExpression::column(M::channelKey), SqlExpression::value(channelKey)),
                SqlExpression::equal(
                    SqlExpression::column(M::heardOnRadio), SqlExpression::value(false)),
                SqlExpression::equal(
                    SqlExpression::column(M::isOutgoing), SqlExpression::value(false)),
            }));
    }

    // Serves both the one-off and the live list, so they agree on order (newest last_used first)
    // and on limits: zero or less gives an empty list.
    QList<RecentConnection> readRecent(Connection& connection, int limit)
    {
        // A negative limit would mean "no limit" to SQLite.
        const qint64 rows = std::max(limit, 0);
        const RecentConnectionsTable table;
        return connection.select(
            selectRecent, { rows }, [&](const ResultRow& row) { return table.map(row); });
    }

    // What a node database reports when the application database it forwards to has been
    // destroyed. No SQLite call has failed at that point, so the code is chosen here.
    DatabaseError appDbGone()
    {
        return DatabaseError(SQLITE_MISUSE, u"the application database is closed"_s);
    }

    // A future that is already finished with the error, so the caller meets it in the same place
    // as the failure of a job that ran.
    template <class T> QFuture<T> failed(const DatabaseError& error)
    {
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(error));
    }

    // A radio's handshake writes thousands of messages, each in its own transaction: with the
    // write-ahead log and NORMAL sync a commit costs no flush of its own (the log is flushed at
    // checkpoints), which is what keeps the loop ahead of the radio. A crash of the program loses
    // nothing committed; a power cut can lose the last commits but never corrupts the file.
    void useWriteAheadLog(Connection& connection)
    {
        // SQLite offers no write-ahead log for an in-memory database, so both settings are skipped
        // there.
        if (connection.path() == u":memory:"_s)
            return;
        connection.selectValue(u"PRAGMA journal_mode = WAL"_s);
        connection.execute(u"PRAGMA synchronous = NORMAL"_s);
    }

} // namespace

// Without options.appDb the object is the application database and keeps the settings itself; with
// one it is a node database that forwards them. The migrations and the journal mode are handed
// over as a callback that receives the connection, so they do their work there and not in this
// constructor.
AppDatabase::AppDatabase(Options options, QObject* parent)
    : QObject(parent)
    , m_appDb(options.appDb)
    , m_forwards(options.appDb != nullptr)
    , m_clock(options.clock ? *options.clock : Clock::system())
{
    // Before the first connection of the process opens (see SqliteTempDirectory).
    SqliteTempDirectory::ensure();
    // Shared, not solely owned, because hideChannel() gives a copy to a job of another database,
    // which may then be the last to let go.
    m_db = std::shared_ptr<Database>(
        new Database(Database::Options { std::move(options.path), options.threading,
            [](Connection& connection) {
                Migrations::migrate(connection);
                // After the schema check, so a refused file stays untouched.
                useWriteAheadLog(connection);
            } }),
        [](Database* db) {
            // The last owner may be a node database's job on that database's thread: the layer
            // is a QObject of this thread, so its end is handed back here.
            if (db->thread() == QThread::currentThread())
                delete db;
            else
                db->deleteLater();
        });
}

AppDatabase::~AppDatabase() = default;

QString AppDatabase::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppDatabase::appDbName() { return u"meshtastic"_s; }

QString AppDatabase::nodeDbName(quint32 nodeNum) { return u"node_"_s + QString::number(nodeNum); }

// For node 305419896 in "/data" this gives "/data/node_305419896.sqlite". The name is how the file
// is found again, so changing the scheme would leave existing files unopened.
QString AppDatabase::pathOf(const QString& directory, const QString& name)
{
    return directory + u'/' + name + u".sqlite"_s;
}

QString AppDatabase::hiddenChannelsKey() { return u"chat.hiddenChannels"_s; }

namespace {
    // The prefixes both build the keys and recognise them in isReadKey(), so the two cannot drift
    // apart. They are part of stored keys: with a new prefix the marks already saved would no
    // longer be found. Node 42 has the key "dm.read.42".
    const QString channelReadPrefix = u"chat.read."_s;
    const QString directReadPrefix = u"dm.read."_s;
} // namespace

QString AppDatabase::channelReadKey(const QString& channelKey)
{
    return channelReadPrefix + channelKey;
}

QString AppDatabase::directReadKey(quint32 nodeNum)
{
    return directReadPrefix + QString::number(nodeNum);
}

bool AppDatabase::isReadKey(const QString& key)
{
    return key.startsWith(channelReadPrefix) || key.startsWith(directReadPrefix);
}

// The null appDb is what makes this the holder of the settings.
std::unique_ptr<AppDatabase> AppDatabase::openApp(const QString& directory, Clock& clock)
{
    return std::make_unique<AppDatabase>(Options {
        pathOf(directory, appDbName()), Database::Threading::OwnThread, nullptr, &clock });
}

// Places the node's file beside the application database's file and shares its clock. `appDb` has
// to be alive for this call; if it goes away later, the forwarded calls fail with appDbGone()
// while the node's own data can still be read.
std::unique_ptr<AppDatabase> AppDatabase::forNode(quint32 nodeNum, AppDatabase& appDb)
{
    return std::make_unique<AppDatabase>(Options { pathOf(appDb.directory(), nodeDbName(nodeNum)),
        Database::Threading::OwnThread, &appDb, &appDb.clock() });
}

const QString& AppDatabase::path() const { return m_db->path(); }

QString AppDatabase::directory() const { return QFileInfo(path()).absolutePath(); }

AppDatabase* AppDatabase::appDb() const { return m_appDb.data(); }

QFuture<void> AppDatabase::close() { return m_db->close(); }

// Gives this object for the application database, the application database for a node database,
// and null when that one is gone. m_forwards is kept apart from the pointer for the last case:
// judged by a null pointer alone, an orphaned node database would take itself for the holder and
// use the settings table in its own file. The const_cast only lets a const method return `this`.
AppDatabase* AppDatabase::settingsHolder() const
{
    return m_forwards ? m_appDb.data() : const_cast<AppDatabase*>(this);
}

// --- settings

QFuture<std::optional<QString>> AppDatabase::getSetting(const QString& key)
{
    // The forwarding methods share this opening: no holder fails the call, another holder takes it
    // over, and otherwise the work is done here. The holder runs the same test and finds itself,
    // so a call is passed on once.
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return failed<std::optional<QString>>(appDbGone());
    if (holder != this)
        return holder->getSetting(key);
    return m_db->run([key](Connection& connection) { return readSetting(connection, key); });
}

QFuture<qint64> AppDatabase::setSetting(const QString& key, const QString& value)
{
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return failed<qint64>(appDbGone());
    if (holder != this)
        return holder->setSetting(key, value);
    return m_db->upsert(
        m_schema.appSettings, AppSettingsCompanion::insert(key, value), { &AppSettingsTable::key });
}

std::unique_ptr<LiveQuery<std::optional<QString>>> AppDatabase::watchSetting(const QString& key)
{
    using Result = std::optional<QString>;
    AppDatabase* holder = settingsHolder();
    // Still returns a query object, one that names no table and throws when it runs, so the caller
    // gets the error from the query and needs no null check.
    if (!holder)
        return watch<Result>({}, [](Connection&) -> Result { throw appDbGone(); });
    if (holder != this)
        return holder->watchSetting(key);
    // The dependency is a whole table, not a key, so a write to some other setting concerns this
    // query too.
    return watch<Result>({ tableName(AppSettingsTable::info()) },
        [key](Connection& connection) { return readSetting(connection, key); });
}

std::unique_ptr<LiveQuery<QMap<QString, QString>>> AppDatabase::watchSettings()
{
    using Result = QMap<QString, QString>;
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return watch<Result>({}, [](Connection&) -> Result { throw appDbGone(); });
    if (holder != this)
        return holder->watchSettings();
    // The select has no ORDER BY; the map puts the settings in key order.
    return watch<Result>({ tableName(AppSettingsTable::info()) }, [](Connection& connection) {
        Result settings;
        const AppSettingsTable table;
        connection.query(selectAllSettings, {}, [&](const ResultRow& row) {
            const AppSetting setting = table.map(row);
            settings.insert(setting.key(), setting.value());
        });
        return settings;
    });
}

// --- read marks

QFuture<std::optional<QString>> AppDatabase::readMark(const QString& key)
{
    // Does not ask settingsHolder(): a read mark lies in this database's own settings table, next
    // to the messages it refers to. getSetting() on a node database would look in the application
    // database and miss it.
    return m_db->run([key](Connection& connection) { return readSetting(connection, key); });
}

std::unique_ptr<LiveQuery<std::optional<QString>>> AppDatabase::watchReadMark(const QString& key)
{
    // Watches this database's own table, for the same reason as readMark().
    return watch<std::optional<QString>>({ tableName(AppSettingsTable::info()) },
        [key](Connection& connection) { return readSetting(connection, key); });
}

QFuture<bool> AppDatabase::setReadMark(const QString& key, const QDateTime& mark)
{
    // A mark moves forward only. With 12:05 stored, a call with 12:03 or 12:05 gives false and
    // writes nothing, while 12:06 is stored and gives true. Comparing and writing in one
    // transaction keeps two calls from both passing the test and the older one landing last. A
    // stored text that is not a date does not block the new mark.
    return m_db->transaction([key, mark](Connection& connection) {
        if (const std::optional<QString> stored = readSetting(connection, key)) {
            const QDateTime time = QDateTime::fromString(*stored, Qt::ISODateWithMs);
            if (time.isValid() && time >= mark)
                return false;
        }
        // Has to be the format the comparison above parses; dropping the milliseconds would store
        // a mark slightly earlier than the one given.
        writeSetting(connection, key, mark.toString(Qt::ISODateWithMs));
        return true;
    });
}

// --- recent connections

QFuture<qint64> AppDatabase::touchRecent(const QString& kind, const QString& address,
    const QString& name, std::optional<quint32> nodeNum)
{
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return failed<qint64>(appDbGone());
    if (holder != this)
        return holder->touchRecent(kind, address, name, nodeNum);
    using R = RecentConnectionsTable;
    // Every column is given, the node number as null when unknown, so a remembered row takes
    // all five new values.
    const std::optional<qint64> num
        = nodeNum ? std::optional<qint64>(qint64(*nodeNum)) : std::nullopt;
    // Kind and address together identify a row, so the same address under another kind is
    // remembered separately. The time is taken here, when the call is made, not when the job gets
    // its turn.
    return m_db->upsert(m_schema.recentConnections,
        RecentConnectionsCompanion::insert(
            kind, address, m_clock.now().toLocalTime(), { .name = name, .nodeNum = num }),
        { &R::kind, &R::address });
}

std::unique_ptr<LiveQuery<QList<RecentConnection>>> AppDatabase::watchRecent(int limit)
{
    using Result = QList<RecentConnection>;
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return watch<Result>({}, [](Connection&) -> Result { throw appDbGone(); });
    if (holder != this)
        return holder->watchRecent(limit);
    return watch<Result>({ tableName(RecentConnectionsTable::info()) },
        [limit](Connection& connection) { return readRecent(connection, limit); });
}

QFuture<QList<RecentConnection>> AppDatabase::recent(int limit)
{
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return failed<QList<RecentConnection>>(appDbGone());
    if (holder != this)
        return holder->recent(limit);
    return m_db->run([limit](Connection& connection) { return readRecent(connection, limit); });
}

QFuture<qint64> AppDatabase::forgetRecent(const QString& kind, const QString& address)
{
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return failed<qint64>(appDbGone());
    if (holder != this)
        return holder->forgetRecent(kind, address);
    using R = RecentConnectionsTable;
    // These two columns are the conflict key of touchRecent(), so both are needed to hit exactly
    // the entry it wrote.
    return m_db->deleteWhere(m_schema.recentConnections,
        SqlExpression::allOf({
            SqlExpression::equal(SqlExpression::column(R::kind), SqlExpression::value(kind)),
            SqlExpression::equal(SqlExpression::column(R::address), SqlExpression::value(address)),
        }));
}

// --- channels

std::unique_ptr<LiveQuery<QList<MeshChannel>>> AppDatabase::watchChannels()
{
    return watch<QList<MeshChannel>>(
        { tableName(ChannelsTable::info()) }, [](Connection& connection) {
            const ChannelsTable table;
            return connection.select(
                selectChannels, {}, [&](const ResultRow& row) { return table.map(row); });
        });
}

namespace {

    // Turns a protobuf channel into a table row. Name and key get columns of their own and are
    // also contained in the serialised settings, so a change to one has to go through here to keep
    // the copies alike. An empty key is stored as null.
    ChannelsCompanion channelRow(const meshtastic::Channel& channel)
    {
        const meshtastic::ChannelSettings& settings = channel.settings();
        const QByteArray psk = QByteArray::fromStdString(settings.psk());
        return ChannelsCompanion {
            .index = qint64(channel.index()),
            .name = QString::fromStdString(settings.name()),
            .role = qint64(channel.role()),
            .psk = psk.isEmpty() ? std::optional<QByteArray>() : std::optional<QByteArray>(psk),
            .settings = std::optional<QByteArray>(proto::toBuffer(settings)),
        };
    }

} // namespace

// Queues a job of its own, whereas storeChannel() below writes the same row on a connection the
// caller already holds.
QFuture<qint64> AppDatabase::upsertChannel(const meshtastic::Channel& channel)
{
    return m_db->upsert(m_schema.channels, channelRow(channel), { &ChannelsTable::index });
}

void AppDatabase::storeChannel(Connection& connection, const meshtastic::Channel& channel)
{
    connection.upsertWithoutRowId(ChannelsTable(), channelRow(channel), { &ChannelsTable::index });
}

// --- channel import

QFuture<void> AppDatabase::storeChannels(
    const QList<meshtastic::Channel>& channels, std::optional<ConfigRow> config)
{
    // The rows are built on the calling thread, so the job carries finished values and does not
    // refer to the caller's list, which may be gone by the time it runs.
    QList<ChannelsCompanion> rows;
    rows.reserve(channels.size());
    for (const meshtastic::Channel& channel : channels)
        rows.append(channelRow(channel));
    std::optional<ConfigBlobsCompanion> blob;
    if (config)
        blob = ConfigBlobsCompanion::insert(
            config->first, config->second, m_clock.now().toLocalTime());
    // One transaction for the channels and the configuration: if a row fails, the ones before it
    // are rolled back as well. It replaces by index and deletes nothing, so importing channels 0
    // and 1 leaves a stored channel 2 in place.
    return m_db->transaction(
        [rows = std::move(rows), blob = std::move(blob)](Connection& connection) {
            const ChannelsTable channelsTable;
            for (const ChannelsCompanion& row : rows)
                connection.upsert(channelsTable, row, { &ChannelsTable::index });
            if (blob)
                connection.upsert(ConfigBlobsTable(), *blob, { &ConfigBlobsTable::key });
        });
}

// --- hidden channels

QStringList AppDatabase::parseHiddenChannels(const std::optional<QString>& text)
{
    // No value, an empty text, broken JSON and JSON that is not an array all read as "nothing
    // hidden", so a damaged setting cannot make the readers fail.
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QStringList keys;
    // Elements that are not strings are skipped and repeats dropped, keeping the first: ["a", 1,
    // "b", "a"] gives "a" and "b".
    for (const QJsonValue& element : document.array()) {
        if (element.isString() && !keys.contains(element.toString()))
            keys.append(element.toString());
    }
    return keys;
}

QFuture<QStringList> AppDatabase::hiddenChannels()
{
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return failed<QStringList>(appDbGone());
    if (holder != this)
        return holder->hiddenChannels();
    return m_db->run([](Connection& connection) {
        return parseHiddenChannels(readSetting(connection, hiddenChannelsKey()));
    });
}

std::unique_ptr<LiveQuery<QStringList>> AppDatabase::watchHiddenChannels()
{
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return watch<QStringList>({}, [](Connection&) -> QStringList { throw appDbGone(); });
    if (holder != this)
        return holder->watchHiddenChannels();
    return watch<QStringList>({ tableName(AppSettingsTable::info()) }, [](Connection& connection) {
        return parseHiddenChannels(readSetting(connection, hiddenChannelsKey()));
    });
}

QFuture<void> AppDatabase::editHiddenChannels(const QString& channelKey, bool hide)
{
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return failed<void>(appDbGone());
    if (holder != this)
        return holder->editHiddenChannels(channelKey, hide);
    // Read and write in one job of the database that holds the set, so that two edits from
    // different node databases cannot lose one another.
    return m_db->transaction(
        [channelKey, hide](Connection& connection) { editHidden(connection, channelKey, hide); });
}

QFuture<void> AppDatabase::hideChannel(const QString& channelKey)
{
    if (!m_forwards) {
        // Here the hidden list and the messages are in the same file, so one transaction makes
        // both changes or neither. The rest of the method is for a node database, where they lie
        // in two files and no single transaction covers both.
        return m_db->transaction([channelKey](Connection& connection) {
            editHidden(connection, channelKey, true);
            deleteMirrorOnlyMessages(connection, channelKey);
        });
    }
    AppDatabase* holder = settingsHolder();
    if (!holder)
        return failed<void>(appDbGone());
    // The application database's layer takes jobs from any thread: this database's thread hands
    // it the settings write. The job owns the layer too, since the application database may be
    // destroyed (at the end of the run) while this job still waits behind others.
    std::shared_ptr<Database> settings = holder->m_db;
    return m_db->run([settings = std::move(settings), channelKey](Connection& connection) {
        // The delete waits uncommitted while the application database stores the key (it never
        // waits for this one), and commits only once the key is stored: a failed delete stores
        // nothing, and a failed store rolls the delete back.
        std::optional<bool> wasHidden;
        try {
            connection.transaction([&] {
                deleteMirrorOnlyMessages(connection, channelKey);
                QFuture<bool> storing = settings->transaction([channelKey](Connection& app) {
                    // The state before the edit is remembered for the undo below: a channel that
                    // was hidden before this call has to stay hidden if the commit fails.
                    const bool before = AppDatabase::parseHiddenChannels(
                        readSetting(app, AppDatabase::hiddenChannelsKey()))
                                            .contains(channelKey);
                    editHidden(app, channelKey, true);
                    return before;
                });
                // Blocks this database's thread until the application database has finished its
                // transaction. If that failed, result() throws, the surrounding transaction rolls
                // the delete back, and wasHidden stays empty.
                wasHidden = storing.result();
            });
        } catch (...) {
            // Only the commit failed after the key was stored: the key goes again, so the
            // channel is not left hidden with its messages.
            if (wasHidden == false) {
                // Reached just when wasHidden holds false. Empty means the key was not stored,
                // true means it was there before; in both cases there is nothing to take back.
                QFuture<void> undoing = settings->transaction(
                    [channelKey](Connection& app) { editHidden(app, channelKey, false); });
                try {
                    // Waiting rethrows a failure of the undo, hence the inner try. It also means
                    // the undo has ended before the caller hears of the error.
                    undoing.waitForFinished();
                } catch (...) {
                    // The failure reported is the commit's.
                }
            }
            // The inner handler has ended by now, so this rethrows the exception that was caught
            // first.
            throw;
        }
    });
}

// Changes the list only; the messages that hideChannel() deleted do not come back.
QFuture<void> AppDatabase::unhideChannel(const QString& channelKey)
{
    return editHiddenChannels(channelKey, false);
}

// --- messages and feeds

namespace {

    // A live query that fails at once, before any statement, with `error`.
    template <class T>
    std::unique_ptr<LiveQuery<T>> refused(const AppDatabase& db, const FeedQueryError& error)
    {
        // With no table named, no table change concerns the query. The error is captured by value
        // because the lambda runs after the caller's handler has ended.
        return db.watch<T>({}, [error](Connection&) -> T { throw error; });
    }

    // A future that failed before any statement, keeping the error's own type.
    template <class T> QFuture<T> refusedNow(const FeedQueryError& error)
    {
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(error));
    }

    // The compared text of a read marker; none when there is no marker.
    std::optional<QString> markerText(const std::optional<QDateTime>& readMarker)
    {
        // timeText() can throw FeedQueryError, so callers convert the marker inside a try block.
        return readMarker ? std::optional<QString>(FeedQueries::timeText(*readMarker))
                          : std::nullopt;
    }

} // namespace

std::unique_ptr<LiveQuery<QList<Message>>> AppDatabase::watchChannelMessages(
    const QString& channelKey, bool includeMirror, int limit)
{
    // The arguments are captured by value here and in the queries below, since the query runs
    // again long after this call has returned.
    return watch<QList<Message>>({ tableName(MessagesTable::info()) },
        [channelKey, includeMirror, limit](Connection& connection) {
            return FeedQueries::channelMessages(connection, channelKey, includeMirror, limit);
        });
}

std::unique_ptr<LiveQuery<QList<Message>>> AppDatabase::watchDirectMessages(quint32 peer, int limit)
{
    return watch<QList<Message>>(
        { tableName(MessagesTable::info()) }, [peer, limit](Connection& connection) {
            return FeedQueries::directMessages(connection, peer, limit);
        });
}

std::unique_ptr<LiveQuery<QList<Message>>> AppDatabase::watchAllDirect()
{
    return watch<QList<Message>>({ tableName(MessagesTable::info()) },
        [](Connection& connection) { return FeedQueries::allDirect(connection); });
}

std::unique_ptr<LiveQuery<QList<Message>>> AppDatabase::watchConversations()
{
    return watch<QList<Message>>({ tableName(MessagesTable::info()) },
        [](Connection& connection) { return FeedQueries::conversations(connection); });
}

std::unique_ptr<LiveQuery<bool>> AppDatabase::watchHasDirectChat(quint32 peer)
{
    return watch<bool>({ tableName(MessagesTable::info()) },
        [peer](Connection& connection) { return FeedQueries::hasDirectChat(connection, peer); });
}

std::unique_ptr<LiveQuery<UnreadTally>> AppDatabase::watchUnreadCount(const QString& channelKey,
    const std::optional<QDateTime>& readMarker, bool includeMirror, bool withTimes)
{
    std::optional<QString> marker;
    // The marker is converted before the query is made, so a time that cannot be expressed is
    // refused at once. No marker is a valid input and is passed on as none.
    try {
        marker = markerText(readMarker);
    } catch (const FeedQueryError& error) {
        return refused<UnreadTally>(*this, error);
    }
    return watch<UnreadTally>({ tableName(MessagesTable::info()) },
        [channelKey, marker, includeMirror, withTimes](Connection& connection) {
            return FeedQueries::unreadCount(
                connection, channelKey, marker, includeMirror, withTimes);
        });
}

std::unique_ptr<LiveQuery<UnreadTally>> AppDatabase::watchDirectUnread(
    quint32 peer, const std::optional<QDateTime>& readMarker, bool withTimes)
{
    std::optional<QString> marker;
    try {
        marker = markerText(readMarker);
    } catch (const FeedQueryError& error) {
        return refused<UnreadTally>(*this, error);
    }
    return watch<UnreadTally>(
        { tableName(MessagesTable::info()) }, [peer, marker, withTimes](Connection& connection) {
            return FeedQueries::directUnread(connection, peer, marker, withTimes);
        });
}

std::unique_ptr<LiveQuery<QStringList>> AppDatabase::watchMessageChannelKeys(bool includeMirror)
{
    return watch<QStringList>(
        { tableName(MessagesTable::info()) }, [includeMirror](Connection& connection) {
            return FeedQueries::channelKeys(connection, includeMirror);
        });
}

QFuture<std::optional<qint64>> AppDatabase::oldestMirrorId()
{
    return m_db->run(
        [](Connection& connection) { return FeedQueries::oldestMirrorId(connection); });
}

QFuture<qint64> AppDatabase::feedCountSince(const QDateTime& time, const FeedFilter& feed)
{
    QString since;
    // Both checks run on the calling thread and nothing is queued when one fails. The future then
    // carries the FeedQueryError itself.
    try {
        FeedQueries::checkFeed(feed);
        since = FeedQueries::timeText(time);
    } catch (const FeedQueryError& error) {
        return refusedNow<qint64>(error);
    }
    return m_db->run([since, feed](Connection& connection) {
        return FeedQueries::countSince(connection, feed, since);
    });
}

QFuture<QList<Message>> AppDatabase::feedForSearch(const FeedFilter& feed)
{
    try {
        FeedQueries::checkFeed(feed);
    } catch (const FeedQueryError& error) {
        return refusedNow<QList<Message>>(error);
    }
    return m_db->run(
        [feed](Connection& connection) { return FeedQueries::forSearch(connection, feed); });
}

std::unique_ptr<LiveQuery<FeedPage>> AppDatabase::watchFeedRange(
    const FeedFilter& feed, const FeedRange& range)
{
    // A position is a time and a row id together, so two messages with the same time still have
    // different keys. The newest end has to be given; a missing oldest end is passed on as none.
    std::optional<std::pair<QString, qint64>> oldest;
    std::pair<QString, qint64> newest;
    try {
        FeedQueries::checkFeed(feed);
        newest = { FeedQueries::timeText(range.newest.time), range.newest.id };
        if (range.oldest)
            oldest = std::pair { FeedQueries::timeText(range.oldest->time), range.oldest->id };
    } catch (const FeedQueryError& error) {
        return refused<FeedPage>(*this, error);
    }
    return watch<FeedPage>(
        { tableName(MessagesTable::info()) }, [feed, oldest, newest](Connection& connection) {
            return FeedQueries::range(connection, feed, oldest, newest);
        });
}

QFuture<FeedStep> AppDatabase::feedStep(
    const FeedFilter& feed, const FeedKey& from, bool older, int count)
{
    QString time;
    try {
        FeedQueries::checkFeed(feed);
        time = FeedQueries::timeText(from.time);
    } catch (const FeedQueryError& error) {
        return refusedNow<FeedStep>(error);
    }
    // Takes just the id out of `from`, whose time has already been turned into text; the reference
    // itself could be gone when the job runs.
    return m_db->run([feed, time, id = from.id, older, count](Connection& connection) {
        return FeedQueries::step(connection, feed, time, id, older, count);
    });
}

QFuture<std::optional<FeedKey>> AppDatabase::feedFirstUnread(
    const FeedFilter& feed, const QDateTime& readMarker)
{
    QString marker;
    try {
        FeedQueries::checkFeed(feed);
        marker = FeedQueries::timeText(readMarker);
    } catch (const FeedQueryError& error) {
        return refusedNow<std::optional<FeedKey>>(error);
    }
    return m_db->run([feed, marker](Connection& connection) {
        return FeedQueries::firstUnread(connection, feed, marker);
    });
}

QFuture<qint64> AppDatabase::deleteDirectChat(quint32 peer)
{
    return m_db->run(
        [peer](Connection& connection) { return FeedQueries::deleteDirectChat(connection, peer); });
}

// --- nodes and resets

std::unique_ptr<LiveQuery<QList<Node>>> AppDatabase::watchNodes(bool includeMirror)
{
    return watch<QList<Node>>(
        { tableName(NodesTable::info()) }, [includeMirror](Connection& connection) {
            const NodesTable table;
            // Both statements share one order, so switching the mirror off removes nodes without
            // rearranging the rest.
            return connection.select(includeMirror ? selectAllNodes : selectRadioNodes, {},
                [&](const ResultRow& row) { return table.map(row); });
        });
}

std::unique_ptr<LiveQuery<QList<Node>>> AppDatabase::watchNodeNamesIn(
    const QList<quint32>& nums, bool includeMirror)
{
    using N = NodesTable;
    // Reads five columns instead of whole rows; the other fields of the returned nodes are not
    // filled from the database. The position in this list is the index used in row.value() below,
    // so the two have to change together.
    QStringList columns;
    for (const ColumnInfo* column :
        { &N::num, &N::longName, &N::shortName, &N::publicKey, &N::isUnmessagable })
        columns.append(quoteIdentifier(column->sqlName()));
    QString sql = u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s
        + quoteIdentifier(N::info().name()) + u" WHERE \"num\" IN ("_s;
    QList<SqlValue> parameters;
    parameters.reserve(nums.size());
    for (const quint32 num : nums) {
        // One placeholder per number, with the empty parameter list marking the first: three
        // numbers give "?, ?, ?". The numbers are bound, not written into the text.
        sql += parameters.isEmpty() ? u"?"_s : u", ?"_s;
        parameters.append(SqlValue(qint64(num)));
    }
    // For two numbers without the mirror the statement ends in: IN (?, ?) AND "on_radio" = 1 ORDER
    // BY "num".
    sql += u")"_s + (includeMirror ? QString() : u" AND \"on_radio\" = 1"_s)
        + u" ORDER BY \"num\""_s;
    return watch<QList<Node>>({ tableName(N::info()) },
        [sql = std::move(sql), parameters = std::move(parameters)](Connection& connection) {
            // An empty list can match nothing, so the statement is not run.
            if (parameters.isEmpty())
                return QList<Node>();
            return connection.select(sql, parameters, [](const ResultRow& row) {
                return Node({ .num = mapping::readValue<qint64>(row.value(0), N::num),
                    .longName = mapping::readValue<QString>(row.value(1), N::longName),
                    .shortName = mapping::readValue<QString>(row.value(2), N::shortName),
                    .publicKey
                    = mapping::readValue<std::optional<QByteArray>>(row.value(3), N::publicKey),
                    .isUnmessagable = mapping::readValue<bool>(row.value(4), N::isUnmessagable) });
            });
        });
}

std::unique_ptr<LiveQuery<QList<Node>>> AppDatabase::watchNodeNames(bool includeMirror)
{
    using N = NodesTable;
    // Like the query above but for the whole table and with two more columns. The new public key
    // sits at index 4, which moves isUnmessagable from 4 to 5.
    QStringList columns;
    for (const ColumnInfo* column : { &N::num, &N::longName, &N::shortName, &N::publicKey,
             &N::newPublicKey, &N::isUnmessagable, &N::isIgnored })
        columns.append(quoteIdentifier(column->sqlName()));
    QString sql = u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s
        + quoteIdentifier(N::info().name())
        + (includeMirror ? QString() : u" WHERE \"on_radio\" = 1"_s) + u" ORDER BY \"num\""_s;
    return watch<QList<Node>>(
        { tableName(N::info()) }, [sql = std::move(sql)](Connection& connection) {
            return connection.select(sql, {}, [](const ResultRow& row) {
                return Node({ .num = mapping::readValue<qint64>(row.value(0), N::num),
                    .longName = mapping::readValue<QString>(row.value(1), N::longName),
                    .shortName = mapping::readValue<QString>(row.value(2), N::shortName),
                    .publicKey
                    = mapping::readValue<std::optional<QByteArray>>(row.value(3), N::publicKey),
                    .newPublicKey
                    = mapping::readValue<std::optional<QByteArray>>(row.value(4), N::newPublicKey),
                    .isUnmessagable = mapping::readValue<bool>(row.value(5), N::isUnmessagable),
                    .isIgnored = mapping::readValue<bool>(row.value(6), N::isIgnored) });
            });
        });
}

QFuture<qint64> AppDatabase::fillFirstHeard()
{
    return m_db->run([](Connection& connection) { return fillFirstHeard(connection); });
}

QFuture<void> AppDatabase::resetRadioNodes(quint32 ownNodeNum, bool keepFavorites)
{
    using N = NodesTable;
    auto flag = [](const ColumnInfo& column, bool value) {
        return SqlExpression::equal(SqlExpression::column(column), SqlExpression::value(value));
    };
    // Kept are the own node and, if asked for, the favourites. The constant false stands in for
    // the second condition when favourites are not kept, leaving just the own node.
    const SqlExpression kept = SqlExpression::anyOf({
        SqlExpression::equal(
            SqlExpression::column(N::num), SqlExpression::value(qint64(ownNodeNum))),
        keepFavorites ? flag(N::isFavorite, true) : SqlExpression::value(false),
    });
    const SqlExpression notKept = SqlExpression::negate(kept);
    // Rows known from the radio alone can be deleted; a node the mirror reports as well has to
    // survive with its radio flag cleared.
    const SqlExpression radioOnly
        = SqlExpression::allOf({ flag(N::onRadio, true), flag(N::onMirror, false), notKept });
    return m_db->transaction([radioOnly, notKept](Connection& connection) {
        // The delete has to come first. The update clears on_radio, and after it no row would
        // match radioOnly, so the radio's nodes would stay. A node on both radio and mirror passes
        // the delete and then loses its radio and favourite flags; the kept rows are touched by
        // neither statement.
        connection.deleteWhere(N(), radioOnly);
        connection.update(N(), NodesCompanion { .isFavorite = false, .onRadio = false }, notKept);
    });
}

QFuture<qint64> AppDatabase::updateOwner(
    quint32 num, const QString& longName, const QString& shortName, bool isUnmessagable)
{
    using N = NodesTable;
    // An update, not an upsert: when the node has no row yet, nothing is stored.
    return m_db->update(N(),
        NodesCompanion {
            .longName = longName, .shortName = shortName, .isUnmessagable = isUnmessagable },
        SqlExpression::equal(SqlExpression::column(N::num), SqlExpression::value(qint64(num))));
}

QFuture<void> AppDatabase::clearDeviceConfig()
{
    return m_db->transaction([](Connection& connection) {
        // A conjunction without conditions excludes no row, so both tables are emptied. The shared
        // transaction prevents a state with the channels gone and the configuration still there.
        const SqlExpression everyRow = SqlExpression::allOf({});
        connection.deleteWhere(ChannelsTable(), everyRow);
        connection.deleteWhere(ConfigBlobsTable(), everyRow);
    });
}

// --- mirror service

namespace {

    // A packet id is matched together with its sender here, since two senders may use the same
    // number. selectMessageByPacketId further down goes by the packet id alone and takes the row
    // stored first.
    const QString selectMessageByKey = selectFrom(MessagesTable::info())
        + u" WHERE \"packet_id\" = ? AND \"from_num\" = ? LIMIT 1"_s;
    const QString selectMessageByMirrorId
        = selectFrom(MessagesTable::info()) + u" WHERE \"mirror_id\" = ? LIMIT 1"_s;
    // The addition happens inside the statement, so no count is lost between a read and a write.
    // An unknown mirror id changes no row.
    const QString addMirrorRelayStatement
        = u"UPDATE messages SET relay_count = relay_count + 1 WHERE mirror_id = ?"_s;

} // namespace

QFuture<qint64> AppDatabase::addMirrorRelay(qint64 mirrorId)
{
    return m_db->execute(addMirrorRelayStatement, { mirrorId });
}

// For code that is already in a job and needs the lookup to belong to its own transaction.
std::optional<Message> AppDatabase::messageIn(
    Connection& connection, qint64 packetId, qint64 fromNum)
{
    const MessagesTable table;
    const QList<Message> rows = connection.select(selectMessageByKey, { packetId, fromNum },
        [&](const ResultRow& row) { return table.map(row); });
    return rows.isEmpty() ? std::nullopt : std::optional<Message>(rows.first());
}

std::optional<Message> AppDatabase::messageByMirrorIdIn(Connection& connection, qint64 mirrorId)
{
    const MessagesTable table;
    const QList<Message> rows = connection.select(selectMessageByMirrorId, { mirrorId },
        [&](const ResultRow& row) { return table.map(row); });
    return rows.isEmpty() ? std::nullopt : std::optional<Message>(rows.first());
}

// --- outgoing messages

namespace {

    // The outgoing condition protects received messages: one that carries the same packet id as a
    // message of ours is left alone when a delivery result is stored.
    SqlExpression ownMessageWhere(const ColumnInfo& key, qint64 value)
    {
        return SqlExpression::allOf({
            SqlExpression::equal(SqlExpression::column(key), SqlExpression::value(value)),
            SqlExpression::equal(
                SqlExpression::column(MessagesTable::isOutgoing), SqlExpression::value(true)),
        });
    }

} // namespace

QFuture<qint64> AppDatabase::insertOutgoing(MessagesCompanion row)
{
    // Set here whatever the caller filled in. Without the outgoing flag, ownMessageWhere() would
    // not find the row again and its delivery result could not be stored.
    row.isOutgoing = true;
    row.ackState = AckState::pending;
    return m_db->insert(MessagesTable(), std::move(row));
}

QFuture<qint64> AppDatabase::storeDeliveryOutcome(
    qint64 packetId, AckState state, std::optional<qint64> ackError, std::optional<qint64> ackProof)
{
    // Proof and error are written even when they are none, so values from an earlier outcome do
    // not remain beside the new state.
    return m_db->update(MessagesTable(),
        MessagesCompanion { .ackProof = ackProof, .ackState = state, .ackError = ackError },
        ownMessageWhere(MessagesTable::packetId, packetId));
}

QFuture<qint64> AppDatabase::restartOutgoing(
    qint64 rowId, qint64 packetId, const QDateTime& sentAt, bool pkiEncrypted)
{
    // The row is found by its row id, because the packet id is one of the things that change. A
    // late result for the old packet id then no longer matches this row. Proof and error are given
    // as explicit nulls; a field left out of the companion would keep its old value.
    return m_db->update(MessagesTable(),
        MessagesCompanion {
            .packetId = packetId,
            .rxTime = sentAt,
            .pkiEncrypted = pkiEncrypted,
            .ackProof = std::optional<qint64>(),
            .ackState = AckState::pending,
            .ackError = std::optional<qint64>(),
        },
        ownMessageWhere(MessagesTable::id, rowId));
}

// --- alerts

namespace {

    const QString selectMaxMessageId = u"SELECT MAX(\"id\") AS m FROM messages"_s;
    const QString selectMessagesAfter
        = selectFrom(MessagesTable::info()) + u" WHERE \"id\" > ? ORDER BY \"id\" ASC LIMIT ?"_s;
    const QString selectMessageByPacketId = selectFrom(MessagesTable::info())
        + u" WHERE \"packet_id\" = ? ORDER BY \"id\" ASC LIMIT 1"_s;
    const QString selectRecentTraceroutes
        = selectFrom(TraceroutesTable::info()) + u" ORDER BY \"id\" DESC LIMIT ?"_s;

    qint64 readMaxMessageId(Connection& connection)
    {
        // MAX over an empty table yields one row holding NULL, not zero rows, hence the type test.
        // The 0 works as a starting point for messagesAfter(), which then begins with the first
        // positive id.
        const std::optional<SqlValue> value = connection.selectValue(selectMaxMessageId);
        return value && value->type() == SqlValue::Type::Integer ? value->integer() : 0;
    }

} // namespace

QFuture<qint64> AppDatabase::maxMessageId() { return m_db->run(readMaxMessageId); }

std::unique_ptr<LiveQuery<qint64>> AppDatabase::watchMaxMessageId()
{
    return watch<qint64>({ tableName(MessagesTable::info()) }, readMaxMessageId);
}

QFuture<QList<Message>> AppDatabase::messagesAfter(qint64 afterId, int limit)
{
    // A negative limit would mean "no limit" to SQLite.
    const qint64 rows = std::max(limit, 0);
    return m_db->run([afterId, rows](Connection& connection) {
        const MessagesTable table;
        // Ids strictly above afterId, lowest first, so the last id received is the next afterId:
        // with rows 11, 12 and 15, a call with 10 and limit 2 gives 11 and 12, and the next call
        // with 12 gives 15. One row that cannot be mapped fails the whole batch;
        // readMessagesAfter() is the variant that goes on.
        return connection.select(selectMessagesAfter, { afterId, rows },
            [&](const ResultRow& row) { return table.map(row); });
    });
}

QFuture<QList<AppDatabase::MessageRead>> AppDatabase::readMessagesAfter(qint64 afterId, int limit)
{
    const qint64 rows = std::max(limit, 0);
    return m_db->run([afterId, rows](Connection& connection) {
        const MessagesTable table;
        return connection.select(selectMessagesAfter, { afterId, rows }, [&](const ResultRow& row) {
            // The id is the row id: always a whole number.
            MessageRead read { .id = row.value(u"id").integer(), .message = {}, .error = {} };
            try {
                // The id was taken before the mapping, so an unreadable row still reaches the
                // caller with its id and error text, and reading can continue behind it. Errors
                // other than RowReadError still fail the whole call.
                read.message = table.map(row);
            } catch (const RowReadError& error) {
                read.error = error.message();
            }
            return read;
        });
    });
}

std::optional<Message> AppDatabase::messageByPacketIdIn(Connection& connection, qint64 packetId)
{
    return firstRow<MessagesTable>(connection, selectMessageByPacketId, { packetId });
}

// Newest first by row id, that is by insertion and not by the time column; readTraceroutesTo()
// sorts by time instead. A negative limit is raised to 0 here too.
std::unique_ptr<LiveQuery<QList<TracerouteRecord>>> AppDatabase::watchRecentTraceroutes(int limit)
{
    const qint64 rows = std::max(limit, 0);
    return watch<QList<TracerouteRecord>>(
        { tableName(TraceroutesTable::info()) }, [rows](Connection& connection) {
            const TraceroutesTable table;
            return connection.select(selectRecentTraceroutes, { rows },
                [&](const ResultRow& row) { return table.map(row); });
        });
}

// --- node actions

namespace {

    const QString selectTraceroute
        = selectFrom(TraceroutesTable::info()) + u" WHERE \"id\" = ? LIMIT 1"_s;
    // JULIANDAY compares the instants; the text of a local time with its offset would sort by
    // wall clock.
    const QString selectTraceroutesTo = selectFrom(TraceroutesTable::info())
        + u" WHERE \"target_num\" = ? ORDER BY JULIANDAY(\"time\") DESC, \"id\" DESC LIMIT ?"_s;

    // Node numbers are unsigned 32-bit values. Widened to 64 bits they stay positive, so
    // 4294967295 is compared as that number and not as -1.
    SqlExpression nodeWhere(quint32 num)
    {
        return SqlExpression::equal(
            SqlExpression::column(NodesTable::num), SqlExpression::value(qint64(num)));
    }

} // namespace

QFuture<qint64> AppDatabase::insertTracerouteRequest(
    qint64 requestId, quint32 targetNum, const QDateTime& time)
{
    // The request is recorded as unanswered, with an empty byte array, before there is a reply to
    // store.
    return m_db->insert(TraceroutesTable(),
        TraceroutesCompanion::insert(
            requestId, qint64(targetNum), time, QByteArray(), { .answered = false }));
}

QFuture<qint64> AppDatabase::deleteTraceroute(qint64 id)
{
    return m_db->deleteWhere(TraceroutesTable(),
        SqlExpression::equal(
            SqlExpression::column(TraceroutesTable::id), SqlExpression::value(id)));
}

QFuture<std::optional<TracerouteRecord>> AppDatabase::traceroute(qint64 id)
{
    return m_db->run([id](Connection& connection) { return readTraceroute(connection, id); });
}

// The half that works on an open connection; traceroute() merely queues it as a job. myNode(),
// node() and configBlob() are split the same way, so that a running job can read in its own
// transaction without queueing another.
std::optional<TracerouteRecord> AppDatabase::readTraceroute(Connection& connection, qint64 id)
{
    return firstRow<TraceroutesTable>(connection, selectTraceroute, { id });
}

QList<TracerouteRecord> AppDatabase::readTraceroutesTo(
    Connection& connection, quint32 targetNum, int limit)
{
    const TraceroutesTable table;
    // Of two traceroutes at the same instant the one with the higher id comes first, which keeps
    // the order stable. The limit is clamped because SQLite takes a negative one as unlimited.
    return connection.select(selectTraceroutesTo, { qint64(targetNum), std::max(limit, 0) },
        [&](const ResultRow& row) { return table.map(row); });
}

QFuture<qint64> AppDatabase::setNodeFavorite(quint32 num, bool favorite)
{
    // Just the column named in the companion changes; the other fields of the node keep their
    // values, and an unknown number changes nothing.
    return m_db->update(NodesTable(), NodesCompanion { .isFavorite = favorite }, nodeWhere(num));
}

QFuture<qint64> AppDatabase::setNodeIgnored(quint32 num, bool ignored)
{
    return m_db->update(NodesTable(), NodesCompanion { .isIgnored = ignored }, nodeWhere(num));
}

QFuture<qint64> AppDatabase::deleteNode(quint32 num)
{
    return m_db->deleteWhere(NodesTable(), nodeWhere(num));
}

QFuture<qint64> AppDatabase::setNodePoint(
    quint32 num, double latitude, double longitude, std::optional<qint64> altitude)
{
    // The altitude is written even when it is none: the old one belonged to the old point and must
    // not be combined with the new coordinates.
    return m_db->update(NodesTable(),
        NodesCompanion { .latitude = std::optional<double>(latitude),
            .longitude = std::optional<double>(longitude),
            .altitude = altitude },
        nodeWhere(num));
}

// --- configuration cache writes

QFuture<qint64> AppDatabase::storeConfigBlob(const QString& key, const QByteArray& data)
{
    // Inserts or overwrites without regard to the present content. Use replaceConfigBlob() when
    // the new data was derived from data read earlier.
    return m_db->upsert(m_schema.configBlobs,
        ConfigBlobsCompanion::insert(key, data, m_clock.now().toLocalTime()),
        { &ConfigBlobsTable::key });
}

QFuture<qint64> AppDatabase::replaceConfigBlob(
    const QString& key, const QByteArray& expected, const QByteArray& data)
{
    using C = ConfigBlobsTable;
    // Writes only while the stored bytes still equal `expected`. If another job has replaced the
    // blob since the caller read it, or the key is missing, no row matches and the newer content
    // stays. The test and the write are one statement, so nothing can come between them.
    return m_db->update(C(),
        ConfigBlobsCompanion { .data = data, .updated = m_clock.now().toLocalTime() },
        SqlExpression::allOf(
            { SqlExpression::equal(SqlExpression::column(C::key), SqlExpression::value(key)),
                SqlExpression::equal(
                    SqlExpression::column(C::data), SqlExpression::value(expected)) }));
}

// --- single rows and statements of the packet router

QFuture<std::optional<MyNodeRecord>> AppDatabase::myNode()
{
    return m_db->run([](Connection& connection) { return readMyNode(connection); });
}

std::optional<MyNodeRecord> AppDatabase::readMyNode(Connection& connection)
{
    return firstRow<MyNodeTable>(connection, selectMyNode, {});
}

QFuture<std::optional<Node>> AppDatabase::node(quint32 num)
{
    return m_db->run([num](Connection& connection) { return readNode(connection, num); });
}

std::optional<Node> AppDatabase::readNode(Connection& connection, quint32 num)
{
    return firstRow<NodesTable>(connection, selectNode, { qint64(num) });
}

QFuture<std::optional<ConfigBlob>> AppDatabase::configBlob(const QString& key)
{
    return m_db->run([key](Connection& connection) { return readConfigBlob(connection, key); });
}

std::unique_ptr<LiveQuery<std::optional<ConfigBlob>>> AppDatabase::watchConfigBlob(
    const QString& key)
{
    return watch<std::optional<ConfigBlob>>({ tableName(ConfigBlobsTable::info()) },
        [key](Connection& connection) { return readConfigBlob(connection, key); });
}

std::optional<ConfigBlob> AppDatabase::readConfigBlob(Connection& connection, const QString& key)
{
    return firstRow<ConfigBlobsTable>(connection, selectConfigBlob, { key });
}

std::optional<MeshChannel> AppDatabase::readChannel(Connection& connection, qint64 index)
{
    return firstRow<ChannelsTable>(connection, selectChannel, { index });
}

// The overload for a job that already holds the connection; it passes on what execute() returns
// for the statement.
qint64 AppDatabase::fillFirstHeard(Connection& connection)
{
    return connection.execute(fillFirstHeardStatement);
}

} // namespace korvane
