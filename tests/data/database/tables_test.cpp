/*
 * Checks the typed table layer against SQLite: partial rows go in through inserts, updates and
 * upserts, and mapped rows or raw column values come back for comparison. Database calls return
 * futures; `await` yields the result or rethrows the error, which is why refusals are tested with
 * try and catch around it. Raw SQL appears where a test must see the exact stored text or plant a
 * value the typed slots would not accept. The cases from table_cases.h drive the typed suite, and
 * the row tests need no database. Several expected texts contain +03:00 and so rely on the test
 * zone being in force.
 */
#include "database_fixture.h"
#include "support/zone_override.h"
#include "table_cases.h"

#include "data/database/row_read_error.h"
#include "data/database/row_validation_error.h"
#include "data/database/table_mapping.h"

#include <QSet>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;

    // Reads the rows of a table in row number order, so positions such as `value(0)` are
    // predictable. `where` is placed in the statement as SQL text, and values belong in
    // `parameters`.
    template <class Table>
    QList<typename Table::Row> readAll(
        Database& db, const QString& where = {}, QList<SqlValue> parameters = {})
    {
        // An empty `where` drops the whole clause and the table is read in full.
        const QString sql = u"SELECT * FROM "_s + quoteIdentifier(Table::info().name())
            + (where.isEmpty() ? QString() : u" WHERE "_s + where) + u" ORDER BY rowid"_s;
        // A row that cannot be mapped makes `map` throw, and the error reaches the caller through
        // `await` in place of a partial list.
        return await(db.select(
            sql, std::move(parameters), [](const ResultRow& row) { return Table().map(row); }));
    }

    // --- every table: partial rows in, rows out
    // ----------------------------------------------------

    template <class Case> class TableRoundTripTest : public test::DatabaseFixture {
    };

    using TableCases = ::testing::Types<test::NodesCase, test::MessagesCase, test::ChannelsCase,
        test::PositionsCase, test::TelemetryLogCase, test::TraceroutesCase, test::NeighborsCase,
        test::MyNodeCase, test::ConfigBlobsCase, test::RecentConnectionsCase,
        test::AppSettingsCase>;
    // Names each instance after its table, as in `TableRoundTripTest/nodes`, where gtest would
    // otherwise show a bare index.
    struct CaseNames {
        template <class Case> static std::string GetName(int) { return Case::name; }
    };
    // A new case struct runs only once it is listed in `TableCases`.
    TYPED_TEST_SUITE(TableRoundTripTest, TableCases, CaseNames);

    // Writes both rows of a case into one table, then checks each in two ways: as a mapped row,
    // and for the full one also as raw column values.
    TYPED_TEST(TableRoundTripTest, FullAndMinimalRowsReadBackAsWritten)
    {
        using Case = TypeParam;
        using Table = typename Case::Table;
        using Row = typename Table::Row;
        // `this->` is needed because the fixture is a base that depends on the type parameter,
        // where an unqualified name would not be found.
        Database& db = this->openWithSchema();

        auto fullFields = Case::full();
        const qint64 fullId = await(db.insert(Table(), Case::companion(fullFields)));
        // Must come after the insert and before the comparison, since a number assigned by the
        // database is unknown until then.
        Case::setRowId(fullFields, fullId);
        auto minimalFields = Case::minimalRow();
        const qint64 minimalId = await(db.insert(Table(), Case::minimal()));
        Case::setRowId(minimalFields, minimalId);

        // Both rows are in the table by now, so each is fetched by its own row number.
        const QList<Row> full = readAll<Table>(db, u"rowid = ?"_s, { fullId });
        ASSERT_EQ(full.size(), 1);
        // Both rows are printed on failure, because the comparison alone would not tell which
        // field differs.
        EXPECT_EQ(full[0], Row(fullFields)) << full[0].toString().toStdString() << "\n"
                                            << Row(fullFields).toString().toStdString();
        const QList<Row> minimal = readAll<Table>(db, u"rowid = ?"_s, { minimalId });
        ASSERT_EQ(minimal.size(), 1);
        EXPECT_EQ(minimal[0], Row(minimalFields)) << minimal[0].toString().toStdString() << "\n"
                                                  << Row(minimalFields).toString().toStdString();

        // The row's stored form matches what SQLite holds, column by column.
        const QList<std::pair<QString, SqlValue>> columns = full[0].toColumns();
        // NULL columns are left out of `toColumns()`, so the loop visits the columns that hold a
        // value; in a full row that is all of them.
        for (const auto& [name, value] : columns) {
            SCOPED_TRACE(name.toStdString());
            // `name = name` gives the lambda a variable of its own, as not every compiler lets it
            // capture a structured binding. The reference captures hold because `await` finishes
            // before the loop moves on.
            const SqlValue stored = *await(db.run([&, name = name](Connection& connection) {
                return connection.selectValue(u"SELECT "_s + quoteIdentifier(name) + u" FROM "_s
                        + quoteIdentifier(Table::info().name()) + u" WHERE rowid = ?"_s,
                    { fullId });
            }));
            // Catches an encoding that reads back correctly but is stored in another form than the
            // row reports.
            EXPECT_EQ(stored, value);
        }
    }

    // --- the value encodings on real columns --------------------------------------------------

    class TableValueTest : public test::DatabaseFixture { };

    // One column gets a UTC time and one a local time, and the difference has to survive storage
    // and a move to another zone.
    TEST_F(TableValueTest, DateTimesKeepUtcAndLocalAcrossAZoneChange)
    {
        Database& db = openWithSchema();
        // Written before the zone changes, so the local time is stored with the offset +03:00.
        await(db.insert(NodesTable(),
            NodesCompanion {
                .num = 1, .firstHeard = test::utcTime(), .lastHeard = test::localTime() }));
        // Joining the columns in SQL shows the stored text itself, without the typed reader in
        // between: `Z` marks UTC, a space and an offset mark local time.
        EXPECT_EQ(await(db.run([](Connection& connection) {
            return connection.selectValue(u"SELECT first_heard || '|' || last_heard FROM nodes"_s)
                ->text();
        })),
            u"2023-11-14T22:13:20.123Z|2025-05-01T14:05:09.250 +03:00"_s);

        // Stays in force until the end of the test. The zone is at +02:00, so 14:05:09.250 +03:00
        // should now read as 13:05:09.250 local time.
        const test::ZoneOverride travelled("Europe/Kaliningrad");
        const Node node = readAll<NodesTable>(db).value(0);
        // The kind of time is checked separately, because QDateTime compares instants and would
        // call a local time equal to a UTC one.
        EXPECT_EQ(node.firstHeard()->timeSpec(), Qt::UTC);
        EXPECT_EQ(*node.firstHeard(), test::utcTime());
        EXPECT_NE(node.lastHeard()->timeSpec(), Qt::UTC);
        // `localTime()` is called under the new zone here, so the instants are compared as
        // milliseconds.
        EXPECT_EQ(node.lastHeard()->toMSecsSinceEpoch(), test::localTime().toMSecsSinceEpoch());
        // The offset is that of the zone at reading, 7200 seconds, and not the 10800 that was
        // stored.
        EXPECT_EQ(node.lastHeard()->offsetFromUtc(), 2 * 3600);
    }

    // Covers text with neither `Z` nor an offset. Taken as local time in the test zone, 11:05:09
    // would mean 08:05:09 in UTC, three hours off.
    TEST_F(TableValueTest, TimeWithoutZoneWrittenByRawSqlReadsAsUtc)
    {
        Database& db = openWithSchema();
        await(db.execute(u"INSERT INTO config_blobs (key, data, updated) "
                         "VALUES ('ringtone', x'', '2025-05-01 11:05:09')"_s));
        const ConfigBlob blob = readAll<ConfigBlobsTable>(db).value(0);
        // Needed beside the next check, which compares instants and would also accept the right
        // moment in another zone.
        EXPECT_EQ(blob.updated().timeSpec(), Qt::UTC);
        EXPECT_EQ(blob.updated(), QDateTime(QDate(2025, 5, 1), QTime(11, 5, 9), Qt::UTC));
    }

    TEST_F(TableValueTest, DateTimeWithAnOffsetOfSecondsIsRefusedBeforeWriting)
    {
        Database& db = openWithSchema();
        // The offset is 10817 seconds, 3 hours and 17 seconds. Stored times carry hours and
        // minutes, as in +03:00, so the 17 seconds have no place in the text.
        const QDateTime odd = QDateTime::fromMSecsSinceEpoch(0, Qt::OffsetFromUTC, 3 * 3600 + 17);
        try {
            await(db.insert(NodesTable(), NodesCompanion { .num = 1, .lastHeard = odd }));
            // `FAIL()` leaves the test at once, so the check for an empty table runs only after
            // the expected error.
            FAIL() << "no error";
        } catch (const RowValidationError& error) {
            EXPECT_EQ(error.reason(), RowValidationError::Reason::InvalidValue);
            EXPECT_EQ(error.columnName(), u"last_heard"_s);
        }
        // Shows that the refusal came before the write and left no row behind.
        EXPECT_TRUE(readAll<NodesTable>(db).isEmpty());
    }

    // A result row that carries every column of `nodes`, with `is_favorite` replaced by `value`;
    // the names take the form "n.column" that joined queries use.
    QString nodesQueryWith(const QString& column, const QString& replacement)
    {
        // `column` selects the column to replace, so the helper serves other columns than
        // `is_favorite` as well.
        QStringList parts;
        for (const ColumnInfo* info : NodesTable::info().columns()) {
            // The replacement goes in unquoted because it is an SQL expression: `?` remains a
            // parameter to bind and `NULL` remains the literal.
            const QString source
                = info->sqlName() == column ? replacement : quoteIdentifier(info->sqlName());
            // The alias matches the prefix `n` that callers pass to `map`, which is how the reader
            // finds each column.
            parts.append(source + u" AS "_s + quoteIdentifier(u"n."_s + info->sqlName()));
        }
        return u"SELECT "_s + parts.join(u", "_s) + u" FROM nodes"_s;
    }

    TEST_F(TableValueTest, BooleansReadZeroAsFalseAndAnyOtherNumberAsTrue)
    {
        Database& db = openWithSchema();
        // The query selects from `nodes`, so one stored row is needed for it to give one result
        // row.
        await(db.insert(NodesTable(), NodesCompanion { .num = 1 }));
        // The values are bound into the query and not stored, since the table's own check refuses
        // a boolean such as 2. 0.5 must read as true, which a conversion to an integer first would
        // turn into 0 and false.
        const struct {
            SqlValue stored;
            bool expected;
        } cases[] = { { 0, false }, { 1, true }, { 2, true }, { -1, true }, { 0.0, false },
            { 0.5, true } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.stored.toDebugString().toStdString());
            const QList<Node> nodes = await(db.select(nodesQueryWith(u"is_favorite"_s, u"?"_s),
                { c.stored }, [](const ResultRow& row) { return NodesTable().map(row, u"n"); }));
            ASSERT_EQ(nodes.size(), 1);
            EXPECT_EQ(nodes[0].isFavorite(), c.expected);
        }
    }

    // Separates three inputs: a null QByteArray and an empty one, which both count as empty bytes,
    // and `std::nullopt`, which means NULL.
    TEST_F(TableValueTest, EmptyBytesStayAnEmptyBlobNotNull)
    {
        Database& db = openWithSchema();
        // `QByteArray()` is null in Qt's terms, yet the column must receive a blob of length zero.
        await(db.insert(TraceroutesTable(),
            TraceroutesCompanion::insert(
                1, 2, test::localTime(), QByteArray(), { .answered = false })));
        await(db.insert(ChannelsTable(), ChannelsCompanion { .index = 0, .psk = QByteArray("") }));
        await(db.insert(ChannelsTable(), ChannelsCompanion { .index = 1, .psk = std::nullopt }));

        auto storedType = [&](const QString& sql) {
            return await(db.run(
                [sql](Connection& connection) { return connection.selectValue(sql)->text(); }));
        };
        // `typeof` and `length` are joined into one text, so a blob of no bytes gives `blob0`; a
        // NULL would make the whole expression NULL.
        EXPECT_EQ(
            storedType(u"SELECT typeof(data) || length(data) FROM traceroutes"_s), u"blob0"_s);
        // `group_concat` skips NULL values, but `typeof` turns a NULL into the text 'null', so
        // both channels appear.
        EXPECT_EQ(storedType(u"SELECT group_concat(typeof(psk)) FROM channels"_s), u"blob,null"_s);

        EXPECT_TRUE(readAll<TraceroutesTable>(db).value(0).data().isEmpty());
        const QList<MeshChannel> channels = readAll<ChannelsTable>(db);
        ASSERT_EQ(channels.size(), 2);
        // The optional must hold a value before its emptiness can be checked: an empty key and a
        // missing key are different states.
        ASSERT_TRUE(channels[0].psk().has_value());
        EXPECT_TRUE(channels[0].psk()->isEmpty());
        EXPECT_FALSE(channels[1].psk().has_value());
    }

    // Message numbers must keep rising even when the highest rows are gone. SQLite's ordinary
    // numbering takes the largest existing number plus one and would hand out old ones again.
    TEST_F(TableValueTest, AutoIncrementNeverReusesANumberAfterDeletes)
    {
        Database& db = openWithSchema();
        auto insertMessage = [&](qint64 packetId) {
            return await(db.insert(MessagesTable(),
                MessagesCompanion::insert(packetId, 1, 2, u"x"_s, test::localTime())));
        };
        EXPECT_EQ(insertMessage(1), 1);
        EXPECT_EQ(insertMessage(2), 2);
        EXPECT_EQ(insertMessage(3), 3);
        // Deletes all but message 1. Ordinary numbering would now continue with 2, while the
        // expected number is 4.
        await(db.deleteWhere(MessagesTable(),
            SqlExpression::negate(SqlExpression::equal(
                SqlExpression::column(MessagesTable::id), SqlExpression::value(1)))));
        EXPECT_EQ(insertMessage(4), 4);
        // With the table empty, ordinary numbering would begin at 1 again; here 5 must follow.
        await(db.execute(u"DELETE FROM messages"_s));
        EXPECT_EQ(insertMessage(5), 5);
        await(db.execute(u"DELETE FROM messages"_s));
        // A batch that inserts into another table comes between, and the count for `messages` must
        // go on from its own last number, 5.
        await(db.batch([] {
            Batch batch;
            batch.insert(
                PositionsTable(), PositionsCompanion::insert(1, test::utcTime(), 1.0, 2.0));
            return batch;
        }()));
        EXPECT_EQ(insertMessage(6), 6);
    }

    // --- bad input
    // ---------------------------------------------------------------------------------

    class TableBadInputTest : public test::DatabaseFixture { };

    // Each case leaves out one required column and expects an error that names the table and that
    // column.
    TEST_F(TableBadInputTest, InsertMissingARequiredColumnIsRefusedBeforeSqlRuns)
    {
        // No table exists: had any statement run, SQLite would complain about that instead.
        Database& db = open({ filePath(), Database::Threading::OwnThread, {} });
        // Every insert is wrapped in a function, so it starts inside the `try` below and not while
        // this list is being built.
        const struct {
            const char* name;
            std::function<QFuture<qint64>()> insert;
            const char* table;
            const char* column;
        } cases[] = {
            { "message without body",
                [&] {
                    return db.insert(MessagesTable(),
                        MessagesCompanion {
                            .packetId = 1, .fromNum = 2, .toNum = 3, .rxTime = test::localTime() });
                },
                "messages", "body" },
            { "neighbour without snr",
                [&] {
                    return db.insert(NeighborsTable(),
                        NeighborsCompanion {
                            .nodeNum = 1, .neighborNum = 2, .time = test::localTime() });
                },
                "neighbors", "snr" },
            { "setting without value",
                [&] {
                    return db.insert(AppSettingsTable(), AppSettingsCompanion { .key = u"k"_s });
                },
                "app_settings", "value" },
            { "own node without its number",
                [&] { return db.insert(MyNodeTable(), MyNodeCompanion { .rebootCount = 1 }); },
                "my_node", "my_node_num" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                // One `catch` serves both ways of failing: an error thrown by the call itself and
                // one delivered through the future.
                await(c.insert());
                // `ADD_FAILURE()` records the failure and lets the loop go on, so one bad case
                // does not hide the others.
                ADD_FAILURE() << "no error";
            } catch (const RowValidationError& error) {
                EXPECT_EQ(error.reason(), RowValidationError::Reason::MissingColumn);
                EXPECT_EQ(error.tableName(), QString::fromLatin1(c.table));
                EXPECT_EQ(error.columnName(), QString::fromLatin1(c.column));
                // No SQLite result code is involved, as the statement never ran.
                EXPECT_EQ(error.code(), 0);
            }
        }
        // `nodes` has no required column; an update checks only what it gives.
        EXPECT_NO_THROW(NodesTable().validateIntegrity(NodesCompanion {}, true));
        // The last argument tells an insert (true) from an update (false). The message lacks its
        // body and other required columns, which is accepted for an update.
        EXPECT_NO_THROW(
            MessagesTable().validateIntegrity(MessagesCompanion { .isBot = true }, false));
    }

    // NOT NULL slots hold their plain type, so a null cannot even be put into them; nullable slots
    // take std::nullopt.
    static_assert(!std::is_constructible_v<ColumnSlot<QString>, std::nullopt_t>);
    static_assert(!std::is_constructible_v<ColumnSlot<qint64>, std::nullopt_t>);
    // Makes sure the two checks above fail for the right reason: the slot does accept a null when
    // its type is optional.
    static_assert(std::is_constructible_v<ColumnSlot<std::optional<QString>>, std::nullopt_t>);

    TEST_F(TableBadInputTest, NullGivenToANotNullColumnIsRefused)
    {
        // The check behind the typed slots, for partial rows whose slot types admit a null.
        struct Fields {
            std::optional<QString> value;
        };
        // A partial row whose slot is optional although the column below is not, a combination
        // that lets a null get as far as the runtime check.
        struct Loose {
            ColumnSlot<std::optional<QString>> value;
        };
        // Static, because its address is used as a template argument below. Nothing marks the
        // column as nullable, so it is treated as NOT NULL.
        static constexpr ColumnInfo strict {
            .table = "t", .name = "value", .field = "value", .kind = ValueKind::Text
        };
        // Ties the column to its member in both structs; `validateSlots` finds the slot to check
        // through this tuple.
        const auto bindings
            = std::make_tuple(mapping::Field<&strict, Fields, Loose, std::optional<QString>> {
                &Fields::value, &Loose::value });
        const TableInfo table(u"t"_s, { &strict }, {});
        // The slot is given and holds a null, which is not the same as absent. With `false`, an
        // absent slot would pass as in any update, so the error must come from the null itself.
        EXPECT_THROW(
            mapping::validateSlots(bindings, table, Loose { .value = std::nullopt }, false),
            RowValidationError);
    }

    // Covers rules that the table enforces and the typed check does not, so the error has to
    // arrive from SQLite with its codes intact.
    TEST_F(TableBadInputTest, ConstraintViolationsSurfaceAsSqliteErrors)
    {
        Database& db = openWithSchema();
        // The row the uniqueness cases collide with: packet 1 from sender 2, with mirror id 9.
        await(db.insert(MessagesTable(),
            MessagesCompanion::insert(1, 2, 3, u"a"_s, test::localTime(), { .mirrorId = 9 })));
        // An extended code holds the general code 19 in its low byte: 275 is 19 + 1 * 256 for a
        // check, 1555 is 19 + 6 * 256 for a primary key and 2067 is 19 + 8 * 256 for another
        // unique constraint.
        const struct {
            const char* name;
            std::function<QFuture<qint64>()> write;
            int extendedCode;
        } cases[] = {
            { "boolean outside 0 and 1",
                [&] {
                    return db.execute(
                        u"INSERT INTO traceroutes (request_id, target_num, time, data, "
                        "answered) VALUES (1, 2, '2025-05-01T11:05:09.250Z', x'', 2)"_s);
                },
                275 },
            { "boolean outside 0 and 1 through an expression slot",
                [&] {
                    // A slot that takes an expression is not limited to true and false, so 7 gets
                    // past the typed layer and the table's check has to stop it.
                    return db.insert(NodesTable(),
                        NodesCompanion { .num = 1, .isFavorite = SqlExpression::value(7) });
                },
                275 },
            { "same packet from the same sender",
                [&] {
                    // The receiver differs (4, not 3), which shows that packet and sender alone
                    // decide what counts as the same message.
                    return db.insert(MessagesTable(),
                        MessagesCompanion::insert(1, 2, 4, u"b"_s, test::localTime()));
                },
                2067 },
            { "same mirror id",
                [&] {
                    // Packet 5 is new, so the mirror id is the only thing that collides.
                    return db.insert(MessagesTable(),
                        MessagesCompanion::insert(
                            5, 2, 3, u"c"_s, test::localTime(), { .mirrorId = 9 }));
                },
                2067 },
            { "same primary key",
                [&] {
                    // The first insert is awaited so that the key exists before the second one is
                    // tried.
                    await(db.insert(
                        AppSettingsTable(), AppSettingsCompanion::insert(u"k"_s, u"1"_s)));
                    return db.insert(
                        AppSettingsTable(), AppSettingsCompanion::insert(u"k"_s, u"2"_s));
                },
                1555 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                await(c.write());
                ADD_FAILURE() << "no error";
            } catch (const DatabaseError& error) {
                EXPECT_EQ(error.code(), 19); // SQLITE_CONSTRAINT
                EXPECT_EQ(error.extendedCode(), c.extendedCode);
            }
        }
    }

    // Plants values that SQLite accepts but the reader cannot interpret, and expects an error that
    // names the column.
    TEST_F(TableBadInputTest, UnreadableStoredValuesFailTheWholeQuery)
    {
        // Each change hits packet 2, the middle one of three, so readable rows before and after it
        // must not lead to a partial result. For `ack_state`, 5 is a valid position, so 6 lies
        // just past it and -1 below the range.
        const struct {
            const char* name;
            QString corruption;
            const char* column;
        } cases[] = {
            { "ack_state 6", u"UPDATE messages SET ack_state = 6 WHERE packet_id = 2"_s,
                "ack_state" },
            { "ack_state -1", u"UPDATE messages SET ack_state = -1 WHERE packet_id = 2"_s,
                "ack_state" },
            { "time that is not ISO",
                u"UPDATE messages SET rx_time = 'вчера' WHERE packet_id = 2"_s, "rx_time" },
            { "time as a number", u"UPDATE messages SET rx_time = 1746097509 WHERE packet_id = 2"_s,
                "rx_time" },
            { "text in an integer column", u"UPDATE messages SET emoji = 'x' WHERE packet_id = 2"_s,
                "emoji" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The database has to be closed before its file is removed. Every case then starts
            // from a new file, free of the value the previous one planted.
            m_db.reset();
            QFile::remove(filePath());
            Database& db = openWithSchema();
            for (qint64 packet = 1; packet <= 3; ++packet) {
                await(db.insert(MessagesTable(),
                    MessagesCompanion::insert(packet, 1, 2, u"x"_s, test::localTime())));
            }
            await(db.execute(c.corruption));
            try {
                const QList<Message> rows = readAll<MessagesTable>(db);
                // Reports how many rows came back, to tell a skipped row from one read with a
                // made-up value.
                ADD_FAILURE() << "read " << rows.size() << " rows";
            } catch (const RowReadError& error) {
                EXPECT_EQ(error.tableName(), u"messages"_s);
                EXPECT_EQ(error.columnName(), QString::fromLatin1(c.column));
            }
        }

        // NULL cannot be stored in a NOT NULL column, but a query can still yield one.
        m_db.reset();
        // The last case left an unreadable message in the file, so the final check starts from a
        // new one too.
        QFile::remove(filePath());
        Database& db = openWithSchema();
        await(db.insert(NodesTable(), NodesCompanion { .num = 1 }));
        // The stored row is valid; the query puts NULL in the place of `long_name`, much as an
        // outer join would, and the mapper must refuse it for a field that cannot be null.
        EXPECT_THROW(await(db.select(nodesQueryWith(u"long_name"_s, u"NULL"_s), {},
                         [](const ResultRow& row) { return NodesTable().map(row, u"n"); })),
            RowReadError);
    }

    // --- rows and partial rows ----------------------------------------------------------------

    TEST(TableRowTest, RowsAreEqualByEveryFieldWithBytesByContent)
    {
        // `a` and `b` hold equal keys in separate arrays, and `c` differs from them in that one
        // field.
        Node::Fields fields = test::NodesCase::full();
        const Node a(fields);
        fields.publicKey = QByteArray(32, '\x01'); // a distinct array with the same bytes
        const Node b(fields);
        fields.publicKey = QByteArray(32, '\x03');
        const Node c(fields);
        EXPECT_EQ(a, b);
        // Equal rows must have equal hashes, or a QSet could keep both `a` and `b`; the set below
        // therefore ends up with two members out of three.
        EXPECT_EQ(qHash(a), qHash(b));
        EXPECT_NE(a, c);
        EXPECT_EQ(QSet<Node>({ a, b, c }).size(), 2);

        const Message m1(test::MessagesCase::full());
        Message::Fields changed = test::MessagesCase::full();
        // One changed field among 26 is enough to make the messages differ.
        changed.ackState = AckState::acked;
        EXPECT_NE(m1, Message(changed));
        EXPECT_EQ(QSet<Message>({ m1, Message(test::MessagesCase::full()) }).size(), 1);
    }

    // The two forms differ in their treatment of text: `toString()` writes it bare and `toJson()`
    // quotes it.
    TEST(TableRowTest, TextAndJsonFormsNameTheFieldsInColumnOrder)
    {
        const AppSetting setting({ .key = u"a"_s, .value = u"b"_s });
        EXPECT_EQ(setting.toString(), u"AppSetting(key: a, value: b)"_s);
        EXPECT_EQ(setting.toJson(), R"({"key":"a","value":"b"})");

        // Built without a database, so the id is still the default 0. A nullable field that was
        // not set, such as `channel`, appears in the JSON as null.
        const Message message(test::MessagesCase::minimalRow());
        EXPECT_TRUE(message.toString().startsWith(u"Message(id: 0, packetId: 5, fromNum: 6"_s));
        EXPECT_TRUE(message.toJson().startsWith(
            R"({"id":0,"packetId":5,"fromNum":6,"toNum":7,"channel":null)"));
        // The expected text is exactly 40 characters long, hence `left(40)`. An unset slot is
        // printed as `absent`, which keeps it apart from a null.
        EXPECT_EQ(MessagesCompanion { .body = u"x"_s }.toString().left(40),
            u"MessagesCompanion(id: absent, packetId: "_s);

        // The stored form leaves out NULL columns and gives the delivery state by position.
        QList<std::pair<QString, SqlValue>> columns
            = Message(test::MessagesCase::full()).toColumns();
        // `full()` sets all 26 columns, so none is left out. `notSent` is stored as 5, its
        // position in the enum, which means that reordering the enum would change the meaning of
        // stored rows.
        EXPECT_EQ(columns.size(), 26);
        EXPECT_TRUE(columns.contains(std::pair(u"ack_state"_s, SqlValue(5))));
        columns = message.toColumns();
        // The minimal message leaves nine nullable columns unset, so 17 remain. Adding a column to
        // `messages` changes these counts.
        EXPECT_EQ(columns.size(), 26 - 9);
    }

    TEST(TableRowTest, CopyWithReplacesOnlyTheGivenSlots)
    {
        // Two slots are given here, one of them a null, and the rest are absent.
        const NodesCompanion base { .snr = std::nullopt, .isFavorite = true };
        const NodesCompanion copy = base.copyWith({ .num = 5 });
        EXPECT_TRUE(copy.num.hasValue());
        EXPECT_EQ(copy.num.value(), 5);
        EXPECT_TRUE(copy.isFavorite.hasValue());
        // The null given in `base` must stay a given null in the copy. If it became absent, a
        // later update would no longer clear the column.
        EXPECT_TRUE(copy.snr.hasValue());
        EXPECT_FALSE(copy.snr.value().has_value());
        EXPECT_TRUE(copy.longName.isAbsent());
        // The three are `num`, `snr` and `is_favorite`. A partial row counts a given null as a
        // column to write, while a whole row's `toColumns()` leaves NULLs out.
        EXPECT_EQ(copy.toColumns().size(), 3);
    }

    // --- writes of partial rows
    // -------------------------------------------------------------------

    class TableWriteTest : public test::DatabaseFixture { };

    TEST_F(TableWriteTest, UpdateWritesOnlyTheGivenColumns)
    {
        Database& db = openWithSchema();
        Node::Fields fields = test::NodesCase::full();
        await(db.insert(NodesTable(), test::NodesCase::companion(fields)));
        const auto byNum = SqlExpression::equal(
            SqlExpression::column(NodesTable::num), SqlExpression::value(fields.num));
        // The result is the number of rows changed, and `false` counts as a given value.
        EXPECT_EQ(await(db.update(NodesTable(), NodesCompanion { .isFavorite = false }, byNum)), 1);
        fields.isFavorite = false;
        // Comparing the whole row shows that the other columns kept what the insert wrote.
        EXPECT_EQ(readAll<NodesTable>(db).value(0), Node(fields));
        // With no slot given there is nothing to set, so the result is 0 even though the filter
        // would match the row.
        EXPECT_EQ(await(db.update(NodesTable(), NodesCompanion {}, byNum)), 0);
    }

    // A time can be stored with different offsets, so the filter has to compare the moments and
    // not the characters.
    TEST_F(TableWriteTest, DateTimeEqualityInAFilterComparesInstants)
    {
        Database& db = openWithSchema();
        // Raw SQL fixes the stored text and its offset, whatever the zone of the process. The
        // instant is 11:05:09.250 in UTC.
        await(db.execute(u"INSERT INTO neighbors (node_num, neighbor_num, snr, time) "
                         "VALUES (1, 2, 0.5, '2025-05-01T14:05:09.250 +03:00')"_s));
        // 13:05:09.250 +02:00 is again 11:05:09.250 in UTC and matches, while 14:05:09.250Z shares
        // the wall time but lies three hours later. A null equals nothing, as usual in SQL.
        const struct {
            const char* name;
            SqlValue compared;
            qint64 matches;
        } cases[] = {
            { "same text", u"2025-05-01T14:05:09.250 +03:00"_s, 1 },
            { "same instant in UTC", u"2025-05-01T11:05:09.250Z"_s, 1 },
            { "same instant at another offset", u"2025-05-01T13:05:09.250 +02:00"_s, 1 },
            { "same wall time in UTC", u"2025-05-01T14:05:09.250Z"_s, 0 },
            { "null", SqlValue(), 0 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The number of updated rows serves as the match count. The update leaves `time`
            // alone, so the cases do not affect each other, and SQLite counts a matched row even
            // if `snr` already has the new value.
            EXPECT_EQ(await(db.update(NeighborsTable(), NeighborsCompanion { .snr = 1.5 },
                          SqlExpression::equal(SqlExpression::column(NeighborsTable::time),
                              SqlExpression::value(c.compared)))),
                c.matches);
        }
    }

    TEST_F(TableWriteTest, DateTimeLessThanInAFilterComparesInstants)
    {
        Database& db = openWithSchema();
        // 11:05:09.250 in UTC.
        await(db.execute(u"INSERT INTO neighbors (node_num, neighbor_num, snr, time) "
                         "VALUES (1, 2, 0.5, '2025-05-01T14:05:09.250 +03:00')"_s));
        // Two cases set text order against time order: 12:00 +00:30 is 11:30 in UTC, later
        // although its text sorts lower, and 15:00 +05:00 is 10:00 in UTC, earlier although its
        // text sorts higher.
        const struct {
            const char* name;
            SqlValue compared;
            qint64 matches; // rows whose time is before the compared one
        } cases[] = {
            { "a millisecond later in UTC", u"2025-05-01T11:05:09.251Z"_s, 1 },
            { "later instant, smaller text", u"2025-05-01T12:00:00.000 +00:30"_s, 1 },
            { "same instant at another offset", u"2025-05-01T13:05:09.250 +02:00"_s, 0 },
            { "earlier instant, larger text", u"2025-05-01T15:00:00.000 +05:00"_s, 0 },
            { "null", SqlValue(), 0 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(await(db.update(NeighborsTable(), NeighborsCompanion { .snr = 1.5 },
                          SqlExpression::less(SqlExpression::column(NeighborsTable::time),
                              SqlExpression::value(c.compared)))),
                c.matches);
        }
        // Plain columns compare as SQLite does.
        EXPECT_EQ(await(db.update(NeighborsTable(), NeighborsCompanion { .snr = 2.5 },
                      SqlExpression::less(SqlExpression::column(NeighborsTable::neighborNum),
                          SqlExpression::value(3)))),
            1);
        // The stored number is 2, so the limit 3 above matches and the limit 2 does not: the
        // comparison is strict.
        EXPECT_EQ(await(db.update(NeighborsTable(), NeighborsCompanion { .snr = 2.5 },
                      SqlExpression::less(SqlExpression::column(NeighborsTable::neighborNum),
                          SqlExpression::value(2)))),
            0);
    }

    // The maximum must be chosen by instant and must return one of its inputs unchanged, with the
    // offset it was written with.
    TEST_F(TableWriteTest, GreatestOfDateTimesKeepsTheLaterInstant)
    {
        Database& db = openWithSchema();
        // 11:05:09.250 in UTC.
        const QString stored = u"2025-05-01T14:05:09.250 +03:00"_s;
        // 10:05:09.251 -01:00 is 11:05:09.251 in UTC, one millisecond after the stored time, so it
        // wins. On a tie the stored text stays, and a null on one side makes the result NULL.
        const struct {
            const char* name;
            SqlValue proposed;
            SqlValue kept;
        } cases[] = {
            { "later instant, smaller text", u"2025-05-01T12:00:00.000Z"_s,
                u"2025-05-01T12:00:00.000Z"_s },
            { "earlier instant, larger text", u"2025-05-01T15:00:00.000 +05:00"_s, stored },
            { "later instant at another offset", u"2025-05-01T10:05:09.251 -01:00"_s,
                u"2025-05-01T10:05:09.251 -01:00"_s },
            { "same instant", u"2025-05-01T11:05:09.250Z"_s, stored },
            { "null", SqlValue(), SqlValue() },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The update overwrites `last_heard`, so each case needs the original row back before
            // it starts.
            await(db.execute(u"DELETE FROM nodes"_s));
            await(db.execute(u"INSERT INTO nodes (num, last_heard) VALUES (1, ?)"_s, { stored }));
            await(db.update(NodesTable(),
                NodesCompanion::custom({ .lastHeard
                    = SqlExpression::greatest(SqlExpression::column(NodesTable::lastHeard),
                        SqlExpression::value(c.proposed)) }),
                SqlExpression::equal(
                    SqlExpression::column(NodesTable::num), SqlExpression::value(SqlValue(1)))));
            // Read as a raw value, because a mapped QDateTime would hide which of two equal
            // instants was kept. A stored NULL arrives as a value of the null type.
            const SqlValue kept = await(db.run([](Connection& connection) {
                return *connection.selectValue(u"SELECT last_heard FROM nodes"_s);
            }));
            EXPECT_EQ(kept.type(), c.kept.type());
            // The texts are compared only when both sides are text, so the null case ends with the
            // type check.
            if (kept.type() == SqlValue::Type::Text && c.kept.type() == SqlValue::Type::Text)
                EXPECT_EQ(kept.text().toStdString(), c.kept.text().toStdString());
        }
    }

    // The conflict branch takes the proposed row except the overridden columns. Statements are
    // kept by the form of the override expressions: two forms over the same columns never share
    // one, and the same form built again (or an override with a constant, which is not kept)
    // gives the same result each time.
    TEST_F(TableWriteTest, OverridingUpsertKeepsStatementsApartByExpressionForm)
    {
        Database& db = openWithSchema();
        using N = NodesTable;
        // `choose` takes a condition, then the value if it holds, then the value if it does not.
        // `excluded` is the proposed row, as in SQLite's conflict clause. This form takes the
        // proposed name only where the stored one is NULL.
        const auto keepStored = [] {
            return SqlExpression::choose(SqlExpression::isNull(SqlExpression::column(N::longName)),
                SqlExpression::excluded(N::longName), SqlExpression::column(N::longName));
        };
        // The mirror image of `keepStored`: the same columns and the same shape with the two sides
        // exchanged, so a cache that looked only at the columns would confuse them.
        const auto takeProposed = [] {
            return SqlExpression::choose(
                SqlExpression::isNull(SqlExpression::excluded(N::longName)),
                SqlExpression::column(N::longName), SqlExpression::excluded(N::longName));
        };
        // The stored name equals the first constant in every case below, so the second constant is
        // the expected result.
        const auto withConstant = [] {
            return SqlExpression::choose(SqlExpression::equal(SqlExpression::column(N::longName),
                                             SqlExpression::value(u"Старое"_s)),
                SqlExpression::value(u"Заменено"_s), SqlExpression::column(N::longName));
        };
        // The order matters: each form comes back after another one has run, which would expose a
        // statement reused for the wrong form.
        const struct {
            const char* name;
            // A function and not a finished expression, so that each case builds its form anew and
            // reuse cannot depend on the same object.
            std::function<SqlExpression()> override;
            QString kept;
        } cases[] = {
            { "stored name kept", keepStored, u"Старое"_s },
            { "proposed name taken", takeProposed, u"Новое"_s },
            { "stored name kept, form built again", keepStored, u"Старое"_s },
            { "constant", withConstant, u"Заменено"_s },
            { "constant again", withConstant, u"Заменено"_s },
            { "proposed name taken again", takeProposed, u"Новое"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case starts again from the old name, since the previous upsert may have
            // replaced it.
            await(db.execute(u"DELETE FROM nodes"_s));
            await(db.insert(N(),
                NodesCompanion {
                    .num = 5, .longName = u"Старое"_s, .shortName = u"С"_s, .snr = 1.0 }));
            // Number 5 already exists, so the conflict branch runs. `is_favorite` is set by the
            // override alone and does not occur in the proposed row.
            await(db.run([&](Connection& connection) {
                connection.upsertWithoutRowIdOverriding(N(),
                    NodesCompanion {
                        .num = 5, .longName = u"Новое"_s, .shortName = u"Н"_s, .snr = 2.0 },
                    { &N::num }, NodesCompanion { .longName = c.override(), .isFavorite = true });
            }));
            const QList<Node> nodes = readAll<N>(db);
            ASSERT_EQ(nodes.size(), 1);
            EXPECT_EQ(nodes[0].longName(), c.kept);
            // The columns not overridden come from the proposed row, the override's value too.
            EXPECT_EQ(nodes[0].shortName(), u"Н"_s);
            // The stored value was 1.0, so 2.0 shows that a column without an override takes the
            // proposed value.
            EXPECT_EQ(nodes[0].snr(), std::optional<double>(2.0));
            EXPECT_TRUE(nodes[0].isFavorite());
        }
        // A row not stored yet is inserted as proposed.
        await(db.run([&](Connection& connection) {
            // Number 6 is new, so the overrides do not apply: the name is inserted as given and
            // the flag keeps its default.
            connection.upsertWithoutRowIdOverriding(N(),
                NodesCompanion { .num = 6, .longName = u"Другое"_s }, { &N::num },
                NodesCompanion { .longName = keepStored(), .isFavorite = true });
        }));
        // Rows come in order of `num`, so index 1 is node 6, after node 5 from the last case.
        EXPECT_EQ(readAll<N>(db).value(1).longName(), u"Другое"_s);
        EXPECT_FALSE(readAll<N>(db).value(1).isFavorite());
    }

    // The conflict branch leaves the key's columns as stored (a rowid column set again made
    // SQLite delete the row and insert it anew); a row of the key alone still returns the stored
    // row.
    TEST_F(TableWriteTest, UpsertOfTheKeyAloneReturnsTheStoredRow)
    {
        Database& db = openWithSchema();
        await(db.insert(NodesTable(), NodesCompanion { .num = 9, .longName = u"Радио"_s }));
        const QList<const ColumnInfo*> target { &NodesTable::num };
        // There is no column left to update here, yet the call must still report row 9 as if it
        // had written it.
        EXPECT_EQ(await(db.upsert(NodesTable(), NodesCompanion { .num = 9 }, target)), 9);
        EXPECT_EQ(await(db.upsert(
                      NodesTable(), NodesCompanion { .num = 9, .shortName = u"Р"_s }, target)),
            9);
        const QList<Node> nodes = readAll<NodesTable>(db);
        ASSERT_EQ(nodes.size(), 1);
        // The second upsert did not mention the long name. Absent columns keep their stored value
        // and are not reset to a default.
        EXPECT_EQ(nodes[0].longName(), u"Радио"_s);
        EXPECT_EQ(nodes[0].shortName(), u"Р"_s);
    }

    TEST_F(TableWriteTest, UpsertWithCustomExpressionsCombinesStoredAndProposedRows)
    {
        Database& db = openWithSchema();
        // One name is filled and the other is empty, so a single upsert exercises both outcomes of
        // `keepName`.
        await(db.insert(NodesTable(),
            NodesCompanion {
                .num = 9, .longName = u"Радио"_s, .shortName = u""_s, .onRadio = true }));
        // Keep the stored name unless it is empty; mark the node as known to the mirror.
        auto keepName = [](const ColumnInfo& column) {
            // Reads as: if the stored value is '', take the proposed one, otherwise keep the
            // stored one.
            return SqlExpression::choose(
                SqlExpression::equal(SqlExpression::column(column), SqlExpression::value(u""_s)),
                SqlExpression::excluded(column), SqlExpression::column(column));
        };
        // With an explicit conflict row, only the columns listed in it are updated. The proposed
        // row serves as the source for `excluded`.
        const NodesCompanion onConflict = NodesCompanion::custom({
            .longName = keepName(NodesTable::longName),
            .shortName = keepName(NodesTable::shortName),
            .onMirror = SqlExpression::value(true),
        });
        // Text from outside (the mirror's names here) only ever travels as bound values.
        const QString hostile = u"x'); DROP TABLE nodes; --"_s;
        const QList<const ColumnInfo*> target { &NodesTable::num };
        // Node 9 exists, so the expressions run: the long name stays, and the empty short name
        // takes the proposed text.
        await(db.upsert(NodesTable(),
            NodesCompanion { .num = 9, .longName = hostile, .shortName = hostile }, target,
            onConflict));
        // Node 10 is new, so it is inserted as proposed and `onConflict` has no effect on it.
        await(db.upsert(NodesTable(),
            NodesCompanion { .num = 10, .longName = hostile, .shortName = u"M"_s }, target,
            onConflict));

        const QList<Node> nodes = readAll<NodesTable>(db);
        ASSERT_EQ(nodes.size(), 2);
        EXPECT_EQ(nodes[0].longName(), u"Радио"_s);
        // The text comes back character for character, quote and semicolon included, because it
        // was bound and never became part of the statement.
        EXPECT_EQ(nodes[0].shortName(), hostile);
        EXPECT_TRUE(nodes[0].onRadio());
        EXPECT_TRUE(nodes[0].onMirror());
        EXPECT_EQ(nodes[1].longName(), hostile);
        EXPECT_FALSE(nodes[1].onMirror());

        // Messages: the larger reaction of stored and proposed; a plain upsert takes the proposed
        // row.
        await(db.insert(MessagesTable(),
            MessagesCompanion::insert(1, 2, 3, u"a"_s, test::localTime(), { .emoji = 5 })));
        // The conflict target for messages is the pair of packet and sender, the same pair that
        // must be unique in the table.
        const QList<const ColumnInfo*> packet { &MessagesTable::packetId, &MessagesTable::fromNum };
        // The stored reaction is 5 and the proposed one 1, so the greater keeps 5. The body is not
        // listed in the conflict row and stays "a".
        await(db.upsert(MessagesTable(),
            MessagesCompanion::insert(1, 2, 3, u"b"_s, test::utcTime(), { .emoji = 1 }), packet,
            MessagesCompanion::custom(
                { .emoji = SqlExpression::greatest(SqlExpression::column(MessagesTable::emoji),
                      SqlExpression::excluded(MessagesTable::emoji)),
                    .heardOnMirror = SqlExpression::value(true) })));
        Message message = readAll<MessagesTable>(db).value(0);
        EXPECT_EQ(message.emoji(), 5);
        EXPECT_EQ(message.body(), u"a"_s);
        EXPECT_TRUE(message.heardOnMirror());
        // Adds a newer row, so that the number of the last insert differs from that of the message
        // updated next.
        await(db.insert(
            MessagesTable(), MessagesCompanion::insert(7, 2, 3, u"c"_s, test::utcTime(), {})));
        // The id returned is the row's own, not the newest insert's.
        EXPECT_EQ(await(db.upsert(MessagesTable(),
                      MessagesCompanion::insert(1, 2, 3, u"b"_s, test::utcTime(), { .emoji = 1 }),
                      packet)),
            1);
        // Packet 8 is new, so this upsert inserts. Its number is checked against the stored row
        // and not against a constant.
        const qint64 inserted = await(db.upsert(MessagesTable(),
            MessagesCompanion::insert(8, 2, 3, u"d"_s, test::utcTime(), {}), packet));
        EXPECT_EQ(readAll<MessagesTable>(db).value(2).id(), inserted);
        EXPECT_EQ(readAll<MessagesTable>(db).value(2).packetId(), 8);
        // An empty conflict row means do nothing on conflict: packet 8 exists, no row is written,
        // and the result is 0 instead of a row number.
        EXPECT_EQ(await(db.upsert(MessagesTable(),
                      MessagesCompanion::insert(8, 2, 3, u"e"_s, test::utcTime(), {}), packet,
                      MessagesCompanion {})),
            0);
        // Shows the plain upsert from above: without a conflict row the proposed values win, so
        // the reaction drops from 5 to 1 and the body becomes "b", while the message keeps its id.
        message = readAll<MessagesTable>(db).value(0);
        EXPECT_EQ(message.emoji(), 1);
        EXPECT_EQ(message.body(), u"b"_s);
        EXPECT_EQ(message.id(), 1);
    }

} // namespace
} // namespace korvane
