#include "data/mesh/position_service.h"

#include "core/async/virtual_clock.h"
#include "data/database/app_database.h"
#include "data/mesh/position_sharer.h"

#include "support/fake_location_service.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    constexpr quint32 ownNum = 0x1234abcd;

    template <class T> void await(QFuture<T> future) { future.waitForFinished(); }

    class PositionServiceTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            appDb = AppDatabase::openApp(dir.path(), clock);
            db = AppDatabase::forNode(ownNum, *appDb);
            await(db->database().insert(NodesTable(),
                NodesCompanion::insert({ .num = qint64(ownNum), .longName = u"Base"_s })));
            location.reading = LocationReading { 59.94, 30.3, 0.0, clock.now() };
        }

        // Connected for good; every send is acknowledged at once.
        std::shared_ptr<PositionSharer> sharer()
        {
            return std::make_shared<PositionSharer>(
                *db,
                [this](meshtastic::MeshPacket&) {
                    ++sends;
                    return QtFuture::makeReadyFuture(DeliveryResult(DeliveryStatus::acked));
                },
                [] { return std::optional<quint32>(ownNum); }, [] { return quint32(7); });
        }

        std::unique_ptr<PositionService> service(std::chrono::seconds interval = 15min)
        {
            return std::make_unique<PositionService>(sharer(), &location, clock, interval);
        }

        VirtualClock clock { QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC) };
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> appDb;
        std::unique_ptr<AppDatabase> db;
        test::FakeLocationService location;
        int sends = 0;
    };

    // A third of the interval, never under a minute.
    TEST(PositionServicePeriodTest, IsAThirdOfTheIntervalButAtLeastAMinute)
    {
        EXPECT_EQ(PositionService::periodOf(15min), 5min);
        EXPECT_EQ(PositionService::periodOf(2min), 60s);
        EXPECT_EQ(PositionService::periodOf(3min), 60s);
        EXPECT_EQ(PositionService::periodOf(10s), 60s);
        EXPECT_EQ(PositionService::periodOf(30min), 10min);
    }

    // The first fix goes at once, later ones every period; the sent fix makes the status active
    // and an altitude of exactly 0 is sent as none.
    TEST_F(PositionServiceTest, SendsAtOnceThenEveryPeriod)
    {
        auto running = service(2min);
        QSignalSpy changes(running.get(), &PositionService::changed);
        EXPECT_EQ(running->status(), PositionShareStatus::waiting);
        running->start();
        ASSERT_TRUE(
            test::waitUntil([&] { return running->status() == PositionShareStatus::active; }));
        EXPECT_EQ(sends, 1);
        EXPECT_EQ(running->lastSentAt(), clock.now());
        EXPECT_EQ(location.requests, 1);

        clock.advance(59s);
        EXPECT_EQ(location.requests, 1);
        clock.advance(1s);
        ASSERT_TRUE(test::waitUntil([&] { return location.requests == 2; }));
        EXPECT_EQ(PositionService::fixOf(1, 2, 0.0, clock.now()).altitude, std::nullopt);
        EXPECT_EQ(PositionService::fixOf(1, 2, 12.5, clock.now()).altitude, 12.5);
    }

    struct PermissionCase {
        const char* name;
        bool enabled;
        LocationPermission before;
        LocationPermission answer;
        PositionShareStatus status;
        int positionRequests;
    };

    void PrintTo(const PermissionCase& c, std::ostream* out) { *out << c.name; }

    class PositionPermissionTest : public PositionServiceTest,
                                   public ::testing::WithParamInterface<PermissionCase> { };

    // Location services off or access refused stop the service before any fix; a refusal is
    // asked about once.
    TEST_P(PositionPermissionTest, StopsBeforeAnyFixWithoutAccess)
    {
        location.enabled = GetParam().enabled;
        location.currentPermission = GetParam().before;
        location.answer = GetParam().answer;
        auto running = service();
        running->start();
        ASSERT_TRUE(test::waitUntil([&] { return running->status() == GetParam().status; }));
        // Ten minutes as they pass, a minute at a time (one move of ten would be one tick).
        for (int minute = 0; minute < 10; ++minute)
            clock.advance(1min);
        QCoreApplication::processEvents();
        EXPECT_EQ(location.requests, GetParam().positionRequests);
    }

    INSTANTIATE_TEST_SUITE_P(Access, PositionPermissionTest,
        ::testing::Values(PermissionCase { "services_off", false, LocationPermission::Granted,
                              LocationPermission::Granted, PositionShareStatus::serviceOff, 0 },
            PermissionCase { "denied_then_denied", true, LocationPermission::Denied,
                LocationPermission::Denied, PositionShareStatus::noPermission, 0 },
            PermissionCase { "denied_forever", true, LocationPermission::DeniedForever,
                LocationPermission::Granted, PositionShareStatus::noPermission, 0 },
            PermissionCase { "denied_then_granted", true, LocationPermission::Denied,
                LocationPermission::Granted, PositionShareStatus::active, 3 }),
        [](const auto& info) { return std::string(info.param.name); });

    // A failing fix is an error with its text; the timer goes on and a later fix recovers.
    TEST_F(PositionServiceTest, AFailedFixIsAnErrorUntilTheNextOneWorks)
    {
        location.error = u"нет сигнала"_s;
        auto running = service(2min);
        running->start();
        ASSERT_TRUE(
            test::waitUntil([&] { return running->status() == PositionShareStatus::error; }));
        EXPECT_EQ(running->error(), u"нет сигнала"_s);
        location.error.clear();
        clock.advance(60s);
        ASSERT_TRUE(
            test::waitUntil([&] { return running->status() == PositionShareStatus::active; }));
        EXPECT_EQ(running->error(), std::nullopt);
    }

    // No location source at all is services off; after dispose nothing runs and nothing is told.
    TEST_F(PositionServiceTest, WithoutASourceIsOffAndDisposedIsSilent)
    {
        PositionService none(sharer(), nullptr, clock, 15min);
        none.start();
        ASSERT_TRUE(
            test::waitUntil([&] { return none.status() == PositionShareStatus::serviceOff; }));

        auto running = service(2min);
        running->start();
        ASSERT_TRUE(
            test::waitUntil([&] { return running->status() == PositionShareStatus::active; }));
        QSignalSpy changes(running.get(), &PositionService::changed);
        running->dispose();
        clock.advance(10min);
        QCoreApplication::processEvents();
        EXPECT_EQ(location.requests, 1);
        EXPECT_EQ(changes.count(), 0);
    }

} // namespace
} // namespace korvane
