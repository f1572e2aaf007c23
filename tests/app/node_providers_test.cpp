#include "app_fixture.h"

#include "app/node_providers.h"
#include "app/preference_providers.h"
#include "app/radio_handler.h"
#include "app/shell_providers.h"
#include "app/telemetry_providers.h"
#include "core/radio/radio_session.h"
#include "data/database/connection.h"
#include "data/mesh/node_actions.h"
#include "data/mesh/telemetry_kind.h"
#include "mirror/mirror_config.h"

#include "data/nodedb/node_db_files.h"
#include "support/fake_radio.h"
#include "support/task_runner.h"

#include "meshtastic/telemetry.pb.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::resultOf;
    using test::waitUntil;

    constexpr quint32 ownNum = 0x1234abcd;

    // The application's own packet writer, with a fake radio to connect to.
    class NodeProvidersTest : public test::AppFixture {
    protected:
        NodeProvidersTest()
        {
            realWriter = true;
            makeContainer();
        }

        void connectRadio()
        {
            const std::shared_ptr<RadioSession> link = container->read(radioProvider);
            test::startTask(link->connect(radio.target(clock)));
            ASSERT_TRUE(waitUntil([&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy();
            }));
        }

        void setSetting(const QString& key, const QString& value)
        {
            resultOf(appDb()->setSetting(key, value));
        }

        void addNode(AppDatabase& db, NodesCompanion node)
        {
            node.lastHeard = std::optional<QDateTime>(clock.now());
            resultOf(db.database().upsert(
                NodesTable(), NodesCompanion::insert(node), { &NodesTable::num }));
        }

        // The numbers of the filtered nodes once `done` holds for them.
        QList<qint64> filteredOnce(const std::function<bool(const QList<qint64>&)>& done)
        {
            QList<qint64> nums;
            waitUntil([&] {
                nums.clear();
                for (const Node& node : container->read(filteredNodesProvider).valueOr({}))
                    nums.append(node.num());
                std::sort(nums.begin(), nums.end());
                return done(nums);
            });
            return nums;
        }

        FakeRadio radio;
    };

    TEST_F(NodeProvidersTest, MirrorNodesAreDroppedOnlyWhenBothPresetsAreKnownAndDiffer)
    {
        connectRadio();
        ASSERT_EQ(container->read(ownNodeNumProvider), ownNum);
        // Active without a feed being started: nothing listens to it here.
        setSetting(MirrorConfig::addressKey(), u"http://127.0.0.1:9"_s);
        setSetting(MirrorConfig::enabledKey(), u"true"_s);
        const std::shared_ptr<AppDatabase> db = database();
        addNode(*db, { .num = 21, .modemPreset = u"LongFast"_s, .onMirror = true });
        addNode(*db, { .num = 22, .modemPreset = u"MediumFast"_s, .onMirror = true });
        addNode(*db, { .num = 23, .onMirror = true });
        addNode(*db, { .num = 24, .modemPreset = u"MediumFast"_s, .onRadio = true });
        ProviderSubscription keep = container->listen(filteredNodesProvider, [](const auto&) {});
        ProviderSubscription points = container->listen(mapPointsProvider, [](const auto&) {});

        const QList<qint64> shown = { 21, 23, 24, qint64(ownNum) };
        EXPECT_EQ(filteredOnce([&](const auto& nums) { return nums == shown; }), shown);
        EXPECT_EQ(container->read(ownPresetProvider).value(), std::optional(u"LongFast"_s));

        // Without a cached LoRa section no node is hidden for its preset.
        resultOf(db->clearDeviceConfig());
        const QList<qint64> all = { 21, 22, 23, 24, qint64(ownNum) };
        EXPECT_EQ(filteredOnce([&](const auto& nums) { return nums == all; }), all);

        // With the mirror off, mirror-only nodes are neither listed nor drawn.
        setSetting(MirrorConfig::enabledKey(), u"false"_s);
        const QList<qint64> radioOnly = { 24, qint64(ownNum) };
        EXPECT_EQ(filteredOnce([&](const auto& nums) { return nums == radioOnly; }), radioOnly);
        for (const MapPoint& point : container->read(mapPointsProvider))
            EXPECT_FALSE(point.mirrorOnly) << point.num;
    }

    TEST_F(NodeProvidersTest, TheAreaNeedsTheSwitchAndACentre)
    {
        const auto area = [&] { return container->read(nodeAreaProvider); };
        ProviderSubscription keep = container->listen(nodeAreaProvider, [](const auto&) {});
        setSetting(u"nodes.area.enabled"_s, u"true"_s);
        ASSERT_TRUE(waitUntil([&] { return container->read(areaEnabledProvider); }));
        EXPECT_FALSE(area()) << "switched on, but no centre was ever picked";

        setSetting(u"nodes.area.center"_s, u"55.75000, 37.61000"_s);
        ASSERT_TRUE(waitUntil([&] { return area().has_value(); }));
        EXPECT_DOUBLE_EQ(area()->center.latitude, 55.75);
        EXPECT_DOUBLE_EQ(area()->km, 100);
        setSetting(u"nodes.area.radiusKm"_s, u"12.5"_s);
        ASSERT_TRUE(waitUntil([&] { return area() && area()->km == 12.5; }));

        setSetting(u"nodes.area.enabled"_s, u"false"_s);
        EXPECT_TRUE(waitUntil([&] { return !area(); })) << "a centre alone restricts nothing";
    }

    TEST_F(NodeProvidersTest, FilterPersistenceRestoresAndStoresOnlyRealChanges)
    {
        const QString key = u"nodes.filter"_s;
        const NodeFilter stored = NodeFilter().copyWith({ .favoritesOnly = true });
        setSetting(key, stored.encode());
        // Typed before the stored filter arrives: the text stays, the other change does not.
        container->set(
            nodeFilterProvider, NodeFilter().copyWith({ .query = u"база"_s, .hideMqtt = true }));
        ProviderSubscription persist
            = container->listen(nodeFilterPersistProvider, [](const auto&) {});
        const NodeFilter restored = stored.copyWith({ .query = u"база"_s });
        ASSERT_TRUE(waitUntil([&] { return container->read(nodeFilterProvider) == restored; }));

        // A marker shows whether anything was written: the next read runs after any write the
        // change issued, on the same database thread.
        const auto storedText = [&] { return resultOf(appDb()->getSetting(key)); };
        setSetting(key, u"marker"_s);
        container->set(nodeFilterProvider, restored.copyWith({ .query = u"другое"_s }));
        EXPECT_EQ(storedText(), std::optional(u"marker"_s)) << "the search text is not stored";

        const NodeFilter byName
            = restored.copyWith({ .query = u"другое"_s, .sort = NodeSort::name });
        container->set(nodeFilterProvider, byName);
        EXPECT_EQ(storedText(), std::optional(byName.encode()));
        EXPECT_FALSE(storedText()->contains(u"другое"_s));

        // After a switch the filter is restored again, with the text typed in this run.
        setSetting(key, stored.encode());
        container->set(activeNodeDbProvider, quint32(7));
        const NodeFilter again = stored.copyWith({ .query = u"другое"_s });
        EXPECT_TRUE(waitUntil([&] { return container->read(nodeFilterProvider) == again; }));
        EXPECT_EQ(storedText(), std::optional(stored.encode())) << "a restore writes nothing";
    }

    TEST_F(NodeProvidersTest, TelemetryIsTheNewest2000RowsOldestFirst)
    {
        const std::shared_ptr<AppDatabase> db = database();
        const QDateTime start = QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC);
        const auto rowAt = [](int i, const QDateTime& start) {
            meshtastic::Telemetry telemetry;
            telemetry.mutable_device_metrics()->set_battery_level(uint32_t(i % 100));
            const std::string bytes = telemetry.SerializeAsString();
            return TelemetryLogCompanion::insert(42, start.addSecs(60LL * i), u"deviceMetrics"_s,
                QByteArray(bytes.data(), qsizetype(bytes.size())));
        };
        resultOf(db->database().transaction([&](Connection& connection) {
            // Stored out of order: the order is by time.
            for (int i = 2499; i >= 0; --i)
                connection.insert(TelemetryLogTable(), rowAt(i, start));
            connection.insert(TelemetryLogTable(),
                TelemetryLogCompanion::insert(42, start.addDays(30), u"environmentMetrics"_s, {}));
        }));

        const auto samples = [&] {
            return container->read(telemetryProvider({ 42, TelemetryKind::device })).valueOr({});
        };
        ProviderSubscription chart = container->listen(
            telemetryProvider({ 42, TelemetryKind::device }), [](const auto&) {});
        ASSERT_TRUE(waitUntil([&] { return !samples().isEmpty(); }));
        const QList<TelemetrySample> charted = samples();
        ASSERT_EQ(charted.size(), 2000);
        EXPECT_EQ(charted.first().takenAt(), start.addSecs(60LL * 500));
        EXPECT_EQ(charted.last().takenAt(), start.addSecs(60LL * 2499));
        EXPECT_TRUE(std::is_sorted(charted.begin(), charted.end(),
            [](const auto& a, const auto& b) { return a.takenAt() < b.takenAt(); }));

        resultOf(db->database().insert(TelemetryLogTable(), rowAt(2500, start)));
        ASSERT_TRUE(
            waitUntil([&] { return samples().last().takenAt() == start.addSecs(60LL * 2500); }));
        EXPECT_EQ(samples().size(), 2000);
        EXPECT_EQ(samples().first().takenAt(), start.addSecs(60LL * 501));
    }

    TEST_F(NodeProvidersTest, TracerouteThroughNodeActionsShowsInTheViews)
    {
        radio.node().addNeighbours(2, 0x10000001);
        connectRadio();
        const std::shared_ptr<NodeActions> actions = container->read(nodeActionsProvider);
        TracerouteSent sent { 0, DeliveryResult(DeliveryStatus::failed) };
        ASSERT_FALSE(
            test::runTask(test::storeResult(actions->traceroute(0x10000001), &sent)).error);
        EXPECT_EQ(sent.second.status(), DeliveryStatus::acked);

        ProviderSubscription history
            = container->listen(tracerouteHistoryProvider(0x10000001), [](const auto&) {});
        ASSERT_TRUE(waitUntil([&] {
            return container->read(tracerouteHistoryProvider(0x10000001)).valueOr({}).size() == 1;
        }));
        const TracerouteResult listed
            = container->read(tracerouteHistoryProvider(0x10000001)).value().first();
        EXPECT_EQ(listed.target, 0x10000001u);
        EXPECT_FALSE(listed.answered);

        ProviderSubscription one
            = container->listen(tracerouteProvider(listed.id), [](const auto&) {});
        ProviderSubscription none = container->listen(tracerouteProvider(9999), [](const auto&) {});
        ASSERT_TRUE(waitUntil([&] {
            return container->read(tracerouteProvider(listed.id)).hasValue()
                && container->read(tracerouteProvider(9999)).hasValue();
        }));
        EXPECT_EQ(container->read(tracerouteProvider(listed.id)).value(), listed);
        EXPECT_EQ(container->read(tracerouteProvider(9999)).value(), std::nullopt);

        // Another radio's database: new commands, an empty history.
        container->set(activeNodeDbProvider, quint32(7));
        EXPECT_NE(container->read(nodeActionsProvider), actions);
        EXPECT_TRUE(waitUntil([&] {
            const auto& moved = container->read(tracerouteHistoryProvider(0x10000001));
            return moved.hasValue() && moved.value().isEmpty();
        }));
    }

    TEST_F(NodeProvidersTest, NodeActionsRefuseWithoutAReadyRadio)
    {
        const std::shared_ptr<NodeActions> actions = container->read(nodeActionsProvider);
        DeliveryResult result(DeliveryStatus::acked);
        const test::TaskOutcome outcome
            = test::runTask(test::storeResult(actions->requestLocalStats(5), &result));
        EXPECT_EQ(test::errorText(outcome), u"нет соединения с нодой"_s);
    }

} // namespace
} // namespace korvane
