#include "core/common/local_time.h"

#include "core/async/virtual_clock.h"
#include "support/zone_override.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    qint64 utc(const char* iso)
    {
        const QDateTime value = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
        EXPECT_TRUE(value.isValid()) << iso;
        return value.toMSecsSinceEpoch();
    }

    struct ZoneCase {
        const char* instant; // UTC
        const char* local; // its local date, time and offset
    };

    struct ZoneTable {
        const char* zone;
        std::vector<ZoneCase> cases;
    };

    // Instants on both sides of each change, inside the repeated hour (twice, once per offset),
    // at local midnight, before 1970 and past the years the zone files list one by one.
    const ZoneTable zoneTables[] = {
        { "Europe/Berlin",
            {
                { "2025-03-30T00:59:59.999Z", "2025-03-30T01:59:59.999+01:00" },
                { "2025-03-30T01:00:00.000Z", "2025-03-30T03:00:00.000+02:00" },
                { "2025-10-25T21:59:59.999Z", "2025-10-25T23:59:59.999+02:00" },
                { "2025-10-25T22:00:00.000Z", "2025-10-26T00:00:00.000+02:00" },
                { "2025-10-26T00:30:00.000Z", "2025-10-26T02:30:00.000+02:00" },
                { "2025-10-26T00:59:59.999Z", "2025-10-26T02:59:59.999+02:00" },
                { "2025-10-26T01:00:00.000Z", "2025-10-26T02:00:00.000+01:00" },
                { "2025-10-26T01:30:00.000Z", "2025-10-26T02:30:00.000+01:00" },
                { "2025-10-26T02:00:00.000Z", "2025-10-26T03:00:00.000+01:00" },
                { "1969-12-31T23:59:59.500Z", "1970-01-01T00:59:59.500+01:00" },
                { "2040-07-01T12:00:00.000Z", "2040-07-01T14:00:00.000+02:00" },
            } },
        { "America/New_York",
            {
                { "2025-03-09T06:59:59.999Z", "2025-03-09T01:59:59.999-05:00" },
                { "2025-03-09T07:00:00.000Z", "2025-03-09T03:00:00.000-04:00" },
                { "2025-11-02T03:59:59.999Z", "2025-11-01T23:59:59.999-04:00" },
                { "2025-11-02T05:30:00.000Z", "2025-11-02T01:30:00.000-04:00" },
                { "2025-11-02T06:00:00.000Z", "2025-11-02T01:00:00.000-05:00" },
                { "2025-11-02T06:30:00.000Z", "2025-11-02T01:30:00.000-05:00" },
                { "2025-11-02T07:00:00.000Z", "2025-11-02T02:00:00.000-05:00" },
                { "1965-07-01T12:00:00.000Z", "1965-07-01T08:00:00.000-04:00" },
            } },
        // Offset zero in winter: local values must not turn into UTC ones.
        { "Europe/London",
            {
                { "2025-01-10T09:30:00.000Z", "2025-01-10T09:30:00.000+00:00" },
                { "2025-03-30T01:00:00.000Z", "2025-03-30T02:00:00.000+01:00" },
            } },
    };

    TEST(LocalTime, MatchesQtsOwnConversionAcrossDaylightSavingChanges)
    {
        for (const ZoneTable& table : zoneTables) {
            const test::ZoneOverride zone(table.zone);
            const LocalTime& local = LocalTime::system();
            for (const ZoneCase& c : table.cases) {
                SCOPED_TRACE(std::string(table.zone) + " " + c.instant);
                const qint64 instant = utc(c.instant);
                const QDateTime qt = QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime);

                EXPECT_EQ(local.isoText(instant), QString::fromLatin1(c.local));
                // Qt writes its local times without the offset; its zone form carries one.
                EXPECT_EQ(local.isoText(instant),
                    QDateTime::fromMSecsSinceEpoch(instant, QTimeZone::systemTimeZone())
                        .toString(Qt::ISODateWithMs));
                EXPECT_EQ(local.offsetFromUtc(instant), qt.offsetFromUtc());
                EXPECT_EQ(local.localDate(instant), qt.date());

                const QDateTime value = local.toLocal(instant);
                EXPECT_EQ(value.toMSecsSinceEpoch(), instant);
                EXPECT_EQ(value.date(), qt.date());
                EXPECT_EQ(value.time(), qt.time());
                EXPECT_EQ(value.offsetFromUtc(), qt.offsetFromUtc());
                EXPECT_NE(value.timeSpec(), Qt::UTC);
                EXPECT_EQ(local.toLocal(QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC)), value);
            }
        }
    }

    struct WallCase {
        const char* zone;
        QDate date;
        QTime time;
        const char* local; // the value it gives
    };

    // Ordinary wall times, the repeated hour (earlier instant), the skipped hour (moved past the
    // gap by its length) and midnight on a changeover day.
    const WallCase wallCases[] = {
        { "Europe/Berlin", { 2025, 1, 10 }, { 10, 30 }, "2025-01-10T10:30:00.000+01:00" },
        { "Europe/Berlin", { 2025, 7, 1 }, { 0, 0 }, "2025-07-01T00:00:00.000+02:00" },
        { "Europe/Berlin", { 2025, 10, 26 }, { 2, 30 }, "2025-10-26T02:30:00.000+02:00" },
        { "Europe/Berlin", { 2025, 10, 26 }, { 3, 0 }, "2025-10-26T03:00:00.000+01:00" },
        { "Europe/Berlin", { 2025, 3, 30 }, { 2, 30 }, "2025-03-30T03:30:00.000+02:00" },
        { "Europe/Berlin", { 2025, 3, 30 }, { 0, 0 }, "2025-03-30T00:00:00.000+01:00" },
        { "America/New_York", { 2025, 11, 2 }, { 1, 30 }, "2025-11-02T01:30:00.000-04:00" },
        { "America/New_York", { 2025, 3, 9 }, { 2, 15 }, "2025-03-09T03:15:00.000-04:00" },
        { "America/Santiago", { 2025, 9, 7 }, { 0, 0 }, "2025-09-07T01:00:00.000-03:00" },
        { "Asia/Kolkata", { 1969, 12, 31 }, { 23, 59, 59, 500 }, "1969-12-31T23:59:59.500+05:30" },
    };

    TEST(LocalTime, FromLocalGivesTheInstantOfAWallTime)
    {
        for (const WallCase& c : wallCases) {
            SCOPED_TRACE(std::string(c.zone) + " " + c.local);
            const test::ZoneOverride zone(c.zone);
            const QDateTime value = LocalTime::system().fromLocal(c.date, c.time);
            EXPECT_EQ(value.toString(Qt::ISODateWithMs), QString::fromLatin1(c.local));
            EXPECT_EQ(value, LocalTime::system().toLocal(value.toMSecsSinceEpoch()));
        }
        EXPECT_FALSE(LocalTime::system().fromLocal(QDate(), QTime(1, 0)).isValid());
        EXPECT_FALSE(LocalTime::system().fromLocal(QDate(2025, 1, 1), QTime()).isValid());
    }

    TEST(LocalTime, InvalidValueStaysInvalid)
    {
        EXPECT_FALSE(LocalTime::system().toLocal(QDateTime()).isValid());
    }

    // Restores the process's zone after a test moved it behind LocalTime's back.
    struct ZoneRestore {
        QByteArray previous = qgetenv("TZ");
        ~ZoneRestore()
        {
            ::setenv("TZ", previous.constData(), 1);
            ::tzset();
            LocalTime::system().reloadZone();
        }
    };

    TEST(LocalTime, MachineZoneChangedWhileRunningIsTakenUpWithinASecond)
    {
        const ZoneRestore restore;
        VirtualClock clock;
        const LocalTime local(LocalZoneSource::machine(), clock);
        const qint64 may = utc("2025-05-01T11:05:09.250Z");
        EXPECT_EQ(local.isoText(may), u"2025-05-01T14:05:09.250+03:00"_s); // the tests' Moscow

        // The machine moves to New York; nobody tells LocalTime.
        ::setenv("TZ", "America/New_York", 1);
        EXPECT_EQ(local.offsetFromUtc(may + 1000), 3 * 3600) << "zone checked before its time";
        clock.advance(LocalTime::refreshInterval);
        EXPECT_EQ(local.isoText(may), u"2025-05-01T07:05:09.250-04:00"_s);
        EXPECT_EQ(local.localDate(utc("2025-05-01T03:00:00.000Z")), QDate(2025, 4, 30));
    }

    // A zone that a test sets, counting how often it is taken up.
    class TestZone final : public LocalZoneSource {
    public:
        explicit TestZone(const char* zone)
            : m_next(zone)
        {
        }
        void refresh() override
        {
            ++refreshes;
            m_zone = QTimeZone(m_next);
        }
        int offsetFromUtc(qint64 secondsSinceEpoch) const override
        {
            return m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC));
        }
        // Takes effect at the next refresh, as a change of the machine's setting would.
        void moveTo(const char* zone) { m_next = zone; }

        int refreshes = 0;

    private:
        QByteArray m_next;
        QTimeZone m_zone;
    };

    TEST(LocalTime, TakesUpTheZoneAtMostOnceASecond)
    {
        VirtualClock clock;
        auto owned = std::make_unique<TestZone>("Europe/Berlin");
        TestZone& zone = *owned;
        LocalTime local(std::move(owned), clock);
        const qint64 winter = utc("2025-01-10T09:30:00.000Z");

        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ(local.offsetFromUtc(winter + i * 60'000), 3600);
        EXPECT_EQ(zone.refreshes, 1);

        zone.moveTo("Asia/Tokyo");
        clock.advance(LocalTime::refreshInterval - 1ms);
        EXPECT_EQ(local.isoText(winter), u"2025-01-10T10:30:00.000+01:00"_s);
        EXPECT_EQ(zone.refreshes, 1);
        clock.advance(1ms);
        EXPECT_EQ(local.isoText(winter), u"2025-01-10T18:30:00.000+09:00"_s);
        EXPECT_EQ(zone.refreshes, 2);

        // A zone-change notice does not wait for the next check.
        zone.moveTo("America/New_York");
        local.reloadZone();
        EXPECT_EQ(local.isoText(winter), u"2025-01-10T04:30:00.000-05:00"_s);
        EXPECT_EQ(zone.refreshes, 3);
    }

} // namespace
} // namespace korvane
