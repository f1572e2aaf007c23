#include "data/mesh/mesh_queries.h"

#include "core/common/local_time.h"
#include "core/proto/message_codec.h"
#include "data/database/database_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;

    constexpr quint32 ownNum = 0x12345678;
    constexpr qint64 minute = 60'000;
    constexpr qint64 hour = 60 * minute;
    // 2025-05-01T12:00:00Z.
    const qint64 noon = 1'746'100'800'000;

    QDateTime utc(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }
    QDateTime local(qint64 ms) { return LocalTime::system().toLocal(ms); }

    Node node(qint64 num, bool onRadio, std::optional<QDateTime> lastHeard = std::nullopt)
    {
        return Node(
            Node::Fields { .num = num, .lastHeard = std::move(lastHeard), .onRadio = onRadio });
    }

    MeshChannel channel(qint64 index, qint64 role)
    {
        return MeshChannel(MeshChannel::Fields { .index = index, .role = role });
    }

    TEST(RadioStats, CountsTheRadiosNodesAndTakesTheOwnFigures)
    {
        const QDateTime now = utc(noon);
        Node::Fields own { .num = ownNum, .onRadio = true };
        own.batteryLevel = 87;
        own.channelUtilization = 12.5;
        own.airUtilTx = 3.25;
        const QList<Node> nodes {
            Node(own), node(1, true, utc(noon - 2 * hour)), // exactly two hours: heard
            node(2, true, local(noon - 2 * hour - 1)), // a moment longer: not heard
            node(3, true, utc(noon + hour)), // ahead of our clock: heard
            node(4, true), // never heard
            node(5, false, utc(noon)), // known from the mirror only
        };
        const QList<MeshChannel> channels { channel(0, 1), channel(1, 2), channel(2, 0),
            channel(3, 2), channel(7, 0) };

        EXPECT_EQ(
            RadioStats::of(nodes, channels, ownNum, now), RadioStats(4, 2, 3, 87, 12.5, 3.25));
        // Node 1 as the own node: not counted, and it has stored no figures.
        EXPECT_EQ(RadioStats::of(nodes.mid(1), {}, 1, now),
            RadioStats(3, 1, 0, std::nullopt, std::nullopt, std::nullopt));
        EXPECT_EQ(RadioStats::of({}, {}, ownNum, now), RadioStats());
    }

    class MeshQueriesTest : public test::DatabaseFixture {
    protected:
        // A node database file as the application names it, with the whole schema.
        Database& openNodeDatabase()
        {
            return open({ filePath(u"node_%1.sqlite"_s.arg(ownNum)), Database::Threading::OwnThread,
                [](Connection& connection) { DatabaseSchema().createAll(connection); } });
        }

        void addTelemetry(Database& db, qint64 nodeNum, const QDateTime& time, const QString& kind,
            const QByteArray& data)
        {
            await(db.insert(
                TelemetryLogTable(), TelemetryLogCompanion::insert(nodeNum, time, kind, data)));
        }
    };

    QByteArray environment(float temperature)
    {
        meshtastic::Telemetry message;
        message.mutable_environment_metrics()->set_temperature(temperature);
        return proto::toBuffer(message);
    }

    TEST_F(MeshQueriesTest, RadioStatsFromANodeDatabaseFile)
    {
        Database& db = openNodeDatabase();
        NodesCompanion own { .num = qint64(ownNum), .channelUtilization = 7.5, .onRadio = true };
        own.batteryLevel = 101;
        own.airUtilTx = std::nullopt;
        await(db.insert(NodesTable(), own));
        await(db.insert(NodesTable(),
            NodesCompanion { .num = 10, .lastHeard = local(noon - hour), .onRadio = true }));
        await(db.insert(NodesTable(),
            NodesCompanion { .num = 11, .lastHeard = utc(noon - 3 * hour), .onRadio = true }));
        await(db.insert(NodesTable(), NodesCompanion { .num = 12, .lastHeard = utc(noon) }));
        await(db.insert(ChannelsTable(), ChannelsCompanion { .index = 0, .role = 1 }));
        await(db.insert(ChannelsTable(), ChannelsCompanion { .index = 1, .role = 0 }));
        await(db.insert(ChannelsTable(), ChannelsCompanion { .index = 2, .role = 2 }));

        EXPECT_EQ(await(loadRadioStats(db, ownNum, utc(noon))),
            RadioStats(2, 1, 2, 101, 7.5, std::nullopt));
        // Node 12 as the own node: the former own node counts as any other, node 12 stored no
        // figures.
        EXPECT_EQ(await(loadRadioStats(db, 12, utc(noon))),
            RadioStats(3, 1, 2, std::nullopt, std::nullopt, std::nullopt));
    }

    TEST_F(MeshQueriesTest, TelemetrySamplesAreTheNewestRowsOfTheNodeAndKindOldestFirst)
    {
        Database& db = openNodeDatabase();
        const QString kind = u"environmentMetrics"_s;
        // Stored times in both forms: the local text of the earlier instant sorts after the
        // later UTC one, so the order must come from the instants.
        addTelemetry(db, 10, utc(noon), kind, environment(4));
        addTelemetry(db, 10, local(noon - 30 * minute), kind, environment(3));
        addTelemetry(db, 10, utc(noon - 2 * hour), kind, environment(1));
        addTelemetry(db, 10, local(noon - hour), kind, environment(2));
        addTelemetry(db, 10, utc(noon + hour), kind, environment(5));
        // Rows that give no sample: another variant under this kind, bytes that do not decode,
        // a message without readings.
        meshtastic::Telemetry device;
        device.mutable_device_metrics()->set_battery_level(50);
        addTelemetry(db, 10, utc(noon + 2 * hour), kind, proto::toBuffer(device));
        addTelemetry(db, 10, utc(noon + 3 * hour), kind, test::fromHex("1a 05 0d"));
        addTelemetry(db, 10, utc(noon + 4 * hour), kind, QByteArray());
        // Other nodes and kinds.
        addTelemetry(db, 11, utc(noon), kind, environment(99));
        addTelemetry(db, 10, utc(noon), u"deviceMetrics"_s, proto::toBuffer(device));

        auto temperatures = [](const QList<TelemetrySample>& samples) {
            QList<double> values;
            for (const TelemetrySample& sample : samples)
                values.append(sample.values().value(u"temperature"_s));
            return values;
        };
        const QList<TelemetrySample> all
            = await(loadTelemetrySamples(db, 10, TelemetryKind::environment));
        EXPECT_EQ(temperatures(all), (QList<double> { 1, 2, 3, 4, 5 }));
        EXPECT_EQ(all[1].takenAt(), utc(noon - hour));

        // The limit keeps the newest rows, the empty ones among them.
        EXPECT_EQ(temperatures(await(loadTelemetrySamples(db, 10, TelemetryKind::environment, 5))),
            (QList<double> { 4, 5 }));
        const QList<TelemetryLogData> rows = await(db.run(
            [&](Connection& connection) { return selectTelemetryRows(connection, 10, kind, 3); }));
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows.first().time(), utc(noon + 2 * hour));
        EXPECT_EQ(rows.last().time(), utc(noon + 4 * hour));

        EXPECT_EQ(await(loadTelemetrySamples(db, 10, TelemetryKind::device)).size(), 1);
        EXPECT_TRUE(await(loadTelemetrySamples(db, 12, TelemetryKind::environment)).isEmpty());
        EXPECT_TRUE(await(loadTelemetrySamples(db, 10, TelemetryKind::environment, 0)).isEmpty());
    }

} // namespace
} // namespace korvane
