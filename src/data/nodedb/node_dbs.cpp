/*
 * Keeps the short list of node databases as JSON text in one settings row, and splits node data
 * out of the application database into a file of its own. Changes of the list pass through
 * updateList(), which parses the row, lets a pure function compute the new list and writes it back
 * in the same transaction. It only reports the evicted numbers; deleting their files is left to
 * the caller. The split uses the presence of that row as its mark of being done, so the row is
 * written last.
 */
#include "data/nodedb/node_dbs.h"

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/database_schema.h"
#include "data/nodedb/private_files.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The largest quint32, which a double holds exactly, so the range checks lose nothing to
    // rounding.
    constexpr double maxNodeNum = 4294967295.0;

    // The own node number recorded in `my_node`, or 0 when there is none (or it does not fit).
    quint32 ownNodeNum(Connection& connection)
    {
        const std::optional<SqlValue> value
            = connection.selectValue(u"SELECT \"my_node_num\" FROM \"my_node\" LIMIT 1"_s);
        if (!value || value->type() != SqlValue::Type::Integer || value->integer() < 0
            || value->integer() > qint64(maxNodeNum))
            return 0;
        return quint32(value->integer());
    }

    bool holdsNodeData(Connection& connection)
    {
        for (const QString& table : NodeDbs::nodeTables()) {
            if (connection.selectValue(
                    u"SELECT 1 FROM "_s + quoteIdentifier(table) + u" LIMIT 1"_s))
                return true;
        }
        return false;
    }

    // No row and an unusable row differ: nullopt lets the split run, while a value that is not
    // text comes back as an empty string, which counts as a list already stored.
    std::optional<QString> readList(Connection& connection)
    {
        const std::optional<SqlValue> stored = connection.selectValue(
            u"SELECT \"value\" FROM \"app_settings\" WHERE \"key\" = ? LIMIT 1"_s,
            { NodeDbs::listKey() });
        if (!stored)
            return std::nullopt;
        return stored->type() == SqlValue::Type::Text ? stored->text() : QString();
    }

    void writeList(Connection& connection, const QList<quint32>& list)
    {
        connection.upsert(AppSettingsTable(),
            AppSettingsCompanion::insert(NodeDbs::listKey(), NodeDbs::formatNodeDbs(list)),
            { &AppSettingsTable::key });
    }

} // namespace

QString NodeDbs::listKey() { return u"db.nodes"_s; }

QList<quint32> NodeDbs::parseNodeDbs(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<quint32> numbers;
    for (const QJsonValue& element : document.array()) {
        if (!element.isDouble())
            continue;
        const double value = element.toDouble();
        // Tested before the cast, because converting a double outside the target's range is
        // undefined. For example, [7, "8", 7, 2.5, -1, 9] gives 7 and 9.
        if (value < 0 || value > maxNodeNum || std::floor(value) != value)
            continue;
        const auto number = quint32(value);
        if (!numbers.contains(number))
            numbers.append(number);
    }
    return numbers;
}

QString NodeDbs::formatNodeDbs(const QList<quint32>& list)
{
    QJsonArray array;
    for (const quint32 number : list)
        array.append(double(number));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// With 1, 2, 3, 4, 5 listed, using 6 gives 6, 1, 2, 3, 4 and evicts 5; using 3 gives 3, 1, 2, 4, 5
// and evicts nothing.
NodeDbs::ListChange NodeDbs::useNodeDb(
    const QList<quint32>& list, quint32 nodeNum, const QSet<quint32>& keepFiles)
{
    QList<quint32> ordered { nodeNum };
    for (const quint32 number : list) {
        if (!ordered.contains(number))
            ordered.append(number);
    }
    return keepAtMostFive(std::move(ordered), keepFiles);
}

NodeDbs::ListChange NodeDbs::keepAtMostFive(QList<quint32> ordered, const QSet<quint32>& keepFiles)
{
    ListChange change;
    for (const quint32 number : ordered) {
        if (change.list.size() < maxKept)
            change.list.append(number);
        else if (!keepFiles.contains(number) && !change.list.contains(number))
            change.evicted.append(number);
    }
    return change;
}

QFuture<NodeDbs::ListChange> NodeDbs::updateList(
    AppDatabase& appDb, std::function<ListChange(const QList<quint32>&)> edit)
{
    return appDb.database().transaction([edit = std::move(edit)](Connection& connection) {
        const QList<quint32> before = parseNodeDbs(readList(connection));
        ListChange change = edit(before);
        // Compared with the parsed list, not the stored text: a stored [7,7] stays as it is when
        // `edit` returns just 7.
        if (change.list != before)
            writeList(connection, change.list);
        return change;
    });
}

void NodeDbs::deleteDbFiles(const QString& path)
{
    for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s }) {
        const QString file = path + suffix;
        // Tested first because remove() treats a missing file as an error, and the companions
        // often do not exist.
        if (PrivateFiles::exists(file))
            PrivateFiles::remove(file);
    }
}

QStringList NodeDbs::nodeTables()
{
    // Everything not named here counts as node data. A new table for application data must be
    // added, or the split will empty it.
    const QSet<QString> shared { AppSettingsTable::info().name(),
        RecentConnectionsTable::info().name() };
    QStringList tables;
    for (const TableInfo* table : DatabaseSchema().allTables()) {
        if (!shared.contains(table->name()))
            tables.append(table->name());
    }
    return tables;
}

QFuture<quint32> NodeDbs::migrateToNodeDbs(
    AppDatabase& appDb, std::function<QString(quint32)> pathOf)
{
    // Run as a plain job and not as a transaction, since SQLite refuses VACUUM inside one; only
    // the last step opens its own.
    return appDb.database().run([pathOf = std::move(pathOf)](Connection& connection) -> quint32 {
        if (const std::optional<QString> stored = readList(connection)) {
            const QList<quint32> list = parseNodeDbs(stored);
            return list.isEmpty() ? 0 : list.first();
        }

        const quint32 own = ownNodeNum(connection);
        const bool copy = holdsNodeData(connection);
        if (copy) {
            // A copy left by an earlier attempt is made again from data that was never deleted.
            const QString target = pathOf(own);
            deleteDbFiles(target);
            // Made here first, so that the copy of the radio's keys gets the owner-only mode
            // and not SQLite's default for new files.
            PrivateFiles::createEmpty(target);
            try {
                // SQLite accepts an existing target here only when it is empty, as createEmpty()
                // has just left it.
                connection.execute(u"VACUUM INTO ?"_s, { target });
            } catch (...) {
                // A half-written copy would be opened as that node's database later.
                try {
                    // A failed clean-up is swallowed so that the error of the copy itself reaches
                    // the caller.
                    deleteDbFiles(target);
                } catch (...) {
                }
                throw;
            }
        }
        // Emptying the tables and writing the list commit together. If the app stops before that,
        // the row is still missing and the data still here, so the next start repeats the copy.
        // With no node data and no own number, this just stores [0].
        connection.transaction([&] {
            if (copy) {
                for (const QString& table : nodeTables())
                    connection.execute(u"DELETE FROM "_s + quoteIdentifier(table));
            }
            writeList(connection, { own });
        });
        return own;
    });
}

} // namespace korvane
