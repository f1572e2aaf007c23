#include "data/mesh/position_sharer.h"

#include "core/async/virtual_clock.h"
#include "core/geo/geodesy.h"
#include "core/proto/message_codec.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"

#include "support/fake_radio.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numbers>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::FakeRadio;

    constexpr quint32 sharerOwnNum = 0x1234abcd;

    template <class T> T awaitSharer(QFuture<T> future)
    {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }

    QCoro::Task<void> settle(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out)
    {
        *out = co_await std::move(task);
    }

    // Degrees of latitude that make `km` along a meridian.
    double northKm(double km) { return km / (earthDiameterKm / 2 * std::numbers::pi / 180); }

    class PositionSharerTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            appDb = AppDatabase::openApp(dir.path(), clock);
            db = AppDatabase::forNode(sharerOwnNum, *appDb);
            session.setAutoReconnect(false);
        }

        void TearDown() override { session.dispose(); }

        void connectReady()
        {
            const auto outcome = test::startTask(session.connect(radio.target(clock)));
            ASSERT_TRUE(test::waitUntil([&] { return session.state() == RadioState::ready; }));
            ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        }

        // Bound to the session as the position service binds it.
        PositionSharer sessionSharer()
        {
            return PositionSharer(
                *db, [this](meshtastic::MeshPacket& packet) { return session.sendPacket(packet); },
                [this]() -> std::optional<quint32> {
                    if (session.state() != RadioState::ready)
                        return std::nullopt;
                    return session.myNodeNum();
                },
                [] { return quint32(0x0b000001); });
        }

        // Connected for good, every send settled at once with `status`.
        PositionSharer stubSharer()
        {
            return PositionSharer(
                *db,
                [this](meshtastic::MeshPacket&) {
                    ++sends;
                    return QtFuture::makeReadyFuture(DeliveryResult(status));
                },
                [] { return std::optional<quint32>(sharerOwnNum); },
                [] { return quint32(0x0b000002); });
        }

        // The result of onFix; "raised" when it raised.
        std::optional<bool> offer(PositionSharer& sharer, const PositionFix& fix)
        {
            auto out = std::make_shared<std::optional<bool>>();
            const test::TaskOutcome outcome = test::runTask(settle(sharer.onFix(fix), out));
            EXPECT_EQ(test::errorText(outcome), u"<no error>"_s);
            return *out;
        }

        void seedOwn()
        {
            awaitSharer(db->database().insert(NodesTable(),
                NodesCompanion::insert({ .num = qint64(sharerOwnNum),
                    .longName = u"Base"_s,
                    .latitude = std::optional(1.0),
                    .longitude = std::optional(2.0),
                    .altitude = std::optional<qint64>(99),
                    .batteryLevel = std::optional<qint64>(50) })));
        }

        Node ownRow() { return *awaitSharer(db->node(sharerOwnNum)); }

        PositionFix fixAt(qint64 seconds, double northOfStartKm = 0,
            std::optional<double> altitude = std::nullopt)
        {
            return { .lat = 59.94 + northKm(northOfStartKm),
                .lon = 30.3,
                .altitude = altitude,
                .time = start.addSecs(seconds) };
        }

        VirtualClock clock { QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC) };
        const QDateTime start = clock.now();
        Journal journal { clock };
        FakeRadio radio;
        RadioSession session { journal, clock };
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> appDb;
        std::unique_ptr<AppDatabase> db;
        DeliveryStatus status = DeliveryStatus::acked;
        int sends = 0;
    };

    TEST_F(PositionSharerTest, ShouldSendWaitsAnIntervalAndThenForAMoveOrFourIntervals)
    {
        struct Case {
            const char* name;
            std::chrono::seconds interval;
            qint64 elapsed;
            double movedKm;
            bool send;
        };
        const Case cases[] = {
            { "under the interval, however far", 900s, 899, 10, false },
            { "at the interval without a move", 900s, 900, 0, false },
            { "at the interval after 60 m", 900s, 900, 0.06, true },
            { "between, after 60 m", 900s, 1200, 0.06, true },
            { "between, after 40 m", 900s, 1200, 0.04, false },
            { "just under four intervals", 900s, 3599, 0.04, false },
            { "four intervals without a move", 900s, 3600, 0, true },
            { "five minutes: under the interval", 300s, 299, 10, false },
            { "five minutes: after 60 m", 300s, 300, 0.06, true },
            { "five minutes: just under four intervals", 300s, 1199, 0.04, false },
            { "five minutes: four intervals", 300s, 1200, 0, true },
            { "a fix older than the last one", 300s, -5000, 10, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            PositionSharer sharer = stubSharer();
            EXPECT_EQ(sharer.minInterval(), PositionSharer::defaultInterval);
            sharer.setMinInterval(c.interval);
            // The first fix is sent whatever its time.
            EXPECT_TRUE(sharer.shouldSend(fixAt(-100000, 0)));
            ASSERT_EQ(offer(sharer, fixAt(0)), true);
            EXPECT_EQ(sharer.shouldSend(fixAt(c.elapsed, c.movedKm)), c.send);
            EXPECT_EQ(offer(sharer, fixAt(c.elapsed, c.movedKm)), c.send);
        }
    }

    // Refused and lost sends keep the last sent fix and the row; every other outcome counts as
    // sent, stores the point and clears an altitude the fix does not have.
    TEST_F(PositionSharerTest, OnFixStoresWhatWasSentAndKeepsTheLastFixOtherwise)
    {
        struct Case {
            DeliveryStatus status;
            bool stored;
        };
        const Case cases[] = {
            { DeliveryStatus::acked, true },
            { DeliveryStatus::failed, true },
            { DeliveryStatus::timeout, true },
            { DeliveryStatus::rejected, false },
            { DeliveryStatus::disconnected, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(toString(c.status).toStdString());
            awaitSharer(db->deleteNode(sharerOwnNum));
            seedOwn();
            PositionSharer sharer = stubSharer();
            status = DeliveryStatus::acked;
            const PositionFix first = fixAt(0, 0, 12.5);
            ASSERT_EQ(offer(sharer, first), true);
            const Node afterFirst = ownRow();
            EXPECT_EQ(afterFirst.latitude(), first.lat);
            EXPECT_EQ(afterFirst.longitude(), first.lon);
            EXPECT_EQ(afterFirst.altitude(), 13);
            EXPECT_EQ(afterFirst.longName(), u"Base"_s);
            EXPECT_EQ(afterFirst.batteryLevel(), 50);

            status = c.status;
            const PositionFix second = fixAt(3600, 1);
            EXPECT_EQ(offer(sharer, second), c.stored);
            EXPECT_EQ(sharer.lastSent(), c.stored ? second : first);
            const Node row = ownRow();
            if (c.stored) {
                EXPECT_EQ(row.latitude(), second.lat);
                EXPECT_EQ(row.altitude(), std::nullopt);
            } else {
                EXPECT_EQ(row, afterFirst);
                // Judged against the last fix that went out: still due.
                EXPECT_TRUE(sharer.shouldSend(fixAt(3600, 0)));
            }
        }
    }

    // The radio has the fix even when its node list has not reached the database yet; no row is
    // made up for it.
    TEST_F(PositionSharerTest, OnFixWithoutAnOwnRowSendsAndStoresNothing)
    {
        PositionSharer sharer = stubSharer();
        const PositionFix fix = fixAt(0, 0, 7);
        EXPECT_EQ(offer(sharer, fix), true);
        EXPECT_EQ(sends, 1);
        EXPECT_EQ(sharer.lastSent(), fix);
        EXPECT_EQ(awaitSharer(db->node(sharerOwnNum)), std::nullopt);
    }

    TEST_F(PositionSharerTest, OnFixSendsToTheOwnNodeOnlyWhileReady)
    {
        seedOwn();
        PositionSharer sharer = sessionSharer();
        const PositionFix fix = fixAt(60, 0, 12.6);
        EXPECT_EQ(offer(sharer, fix), false);
        EXPECT_TRUE(radio.packets().isEmpty());
        EXPECT_EQ(ownRow().latitude(), 1.0);
        EXPECT_EQ(sharer.lastSent(), std::nullopt);

        connectReady();
        EXPECT_EQ(offer(sharer, fix), true);
        ASSERT_EQ(radio.packets().size(), 1);
        // to the own node, decoded {port 3, the position}, id: nothing wanted, no channel, hop
        // limit or sender.
        EXPECT_EQ(test::hexText(proto::toBuffer(radio.packets().at(0))),
            u"15 cd ab 34 12 22 1c 08 03 12 18 0d 40 1e ba 23 15 c0 69 0f 12 18 0d 25 4c 00 a4 69 "
            u"28 03 3d 4c 00 a4 69 35 01 00 00 0b"_s);
        EXPECT_EQ(ownRow().latitude(), fix.lat);
        EXPECT_EQ(ownRow().altitude(), 13);

        // Refused by the radio's queue: not stored, the last fix stays.
        radio.setPacketAnswer(FakeRadio::PacketAnswer::reject, 1);
        const PositionFix moved = fixAt(4000, 5);
        EXPECT_EQ(offer(sharer, moved), false);
        EXPECT_EQ(radio.packets().size(), 2);
        EXPECT_EQ(sharer.lastSent(), fix);
        EXPECT_EQ(ownRow().latitude(), fix.lat);
    }

    TEST_F(PositionSharerTest, PositionOfCarriesTheFixAndItsTime)
    {
        const PositionFix fix = fixAt(60, 0, 12.6);
        EXPECT_EQ(test::hexText(proto::toBuffer(PositionSharer::positionOf(fix))),
            u"0d 40 1e ba 23 15 c0 69 0f 12 18 0d 25 4c 00 a4 69 28 03 3d 4c 00 a4 69"_s);

        const meshtastic::Position flat = PositionSharer::positionOf(fixAt(60));
        EXPECT_FALSE(flat.has_altitude());
        EXPECT_EQ(flat.time(), flat.timestamp());
        EXPECT_EQ(flat.location_source(), meshtastic::Position_LocSource_LOC_EXTERNAL);

        struct Case {
            double lat;
            double lon;
            double altitude;
            qint32 latI;
            qint32 lonI;
            qint32 altitudeM;
        };
        const Case cases[] = {
            { -33.8688197, 151.2092955, -0.5, -338688197, 1512092955, -1 },
            { 90, -180, 8848.49, 900000000, -1800000000, 8848 },
            { 0.00000006, -0.00000006, 0.5, 1, -1, 1 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.lat);
            const meshtastic::Position position = PositionSharer::positionOf(
                { .lat = c.lat, .lon = c.lon, .altitude = c.altitude, .time = start });
            EXPECT_EQ(position.latitude_i(), c.latI);
            EXPECT_EQ(position.longitude_i(), c.lonI);
            EXPECT_EQ(position.altitude(), c.altitudeM);
        }
    }

    TEST_F(PositionSharerTest, ManualFixReadsTypedCoordinatesAndRefusesTheRest)
    {
        struct Case {
            const char* name;
            QString lat;
            QString lon;
            QString altitude;
            std::optional<PositionFix> fix;
        };
        const auto fix = [&](double lat, double lon, std::optional<double> altitude) {
            return std::optional(
                PositionFix { .lat = lat, .lon = lon, .altitude = altitude, .time = start });
        };
        const Case cases[] = {
            { "decimal comma", u"59,94"_s, u"30,3"_s, u"12,5"_s, fix(59.94, 30.3, 12.5) },
            { "blanks around", u"  59.94 "_s, u"\t30.3"_s, u"  "_s, fix(59.94, 30.3, {}) },
            { "the pole", u"90"_s, u"0"_s, QString(), fix(90, 0, {}) },
            { "the south pole", u"-90"_s, u"0"_s, QString(), fix(-90, 0, {}) },
            { "longitude -180", u"0"_s, u"-180"_s, QString(), fix(0, -180, {}) },
            { "longitude 180", u"0"_s, u"180"_s, u"-10"_s, fix(0, 180, -10) },
            { "beyond the pole", u"90.000001"_s, u"0"_s, QString(), std::nullopt },
            { "latitude 90.5", u"90.5"_s, u"0"_s, QString(), std::nullopt },
            { "beyond -180", u"0"_s, u"-180.0000001"_s, QString(), std::nullopt },
            { "no latitude", QString(), u"30.3"_s, QString(), std::nullopt },
            { "letters", u"abc"_s, u"30.3"_s, QString(), std::nullopt },
            { "two numbers in one", u"59,94,1"_s, u"30.3"_s, QString(), std::nullopt },
            { "altitude not a number", u"59.94"_s, u"30.3"_s, u"высоко"_s, std::nullopt },
            { "nan latitude", u"nan"_s, u"30.3"_s, QString(), std::nullopt },
            { "inf longitude", u"59.94"_s, u"inf"_s, QString(), std::nullopt },
            { "overflowing latitude", u"-1e999"_s, u"30.3"_s, QString(), std::nullopt },
            { "nan altitude", u"59.94"_s, u"30.3"_s, u"NaN"_s, std::nullopt },
            { "inf altitude", u"59.94"_s, u"30.3"_s, u"inf"_s, std::nullopt },
            { "overflowing altitude", u"59.94"_s, u"30.3"_s, u"1e999"_s, std::nullopt },
            { "altitude past the field", u"59.94"_s, u"30.3"_s, u"1e300"_s, std::nullopt },
            { "altitude at the field's end", u"59.94"_s, u"30.3"_s, u"2147483647"_s,
                fix(59.94, 30.3, 2147483647.0) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(PositionSharer::manualFix(c.lat, c.lon, c.altitude, start), c.fix);
        }
    }

} // namespace
} // namespace korvane
