#include "app/phone_fix.h"

#include "core/async/virtual_clock.h"
#include "core/common/error.h"

#include "support/fake_location_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeLocationService;

    struct PhoneFixOutcome {
        std::optional<PositionFix> fix;
        QString error;
    };

    PhoneFixOutcome takePhoneFix(LocationService* location, Clock& clock)
    {
        PositionFix fix;
        const test::TaskOutcome outcome
            = test::runTask(test::storeResult(phoneFix(location, clock), &fix));
        EXPECT_TRUE(outcome.finished);
        if (outcome.error)
            return { std::nullopt, errorMessage(outcome.error) };
        return { fix, {} };
    }

    TEST(PhoneFixTest, TakesOneReadingNowAndDropsAZeroAltitude)
    {
        VirtualClock clock;
        FakeLocationService location;
        location.reading = LocationReading { 59.9, 30.3, 12.0, QDateTime() };
        const PhoneFixOutcome taken = takePhoneFix(&location, clock);
        ASSERT_TRUE(taken.fix) << taken.error.toStdString();
        EXPECT_EQ(*taken.fix, (PositionFix { 59.9, 30.3, 12.0, clock.now() }));
        EXPECT_EQ(location.requests, 1);

        location.reading.altitude = 0.0;
        EXPECT_EQ(takePhoneFix(&location, clock).fix->altitude, std::nullopt);
    }

    TEST(PhoneFixTest, ServiceOffAndRefusedAccessFailWithTheirTexts)
    {
        const QString off = LocationService::serviceOffText.toString();
        const QString refused = LocationService::noAccessText.toString();
        struct Case {
            const char* name;
            bool enabled;
            LocationPermission permission;
            LocationPermission answer;
            QString error; // empty: a fix
            LocationPermission after;
        };
        using P = LocationPermission;
        const std::array cases {
            Case { "switched off", false, P::Granted, P::Granted, off, P::Granted },
            Case { "asked once, refused", true, P::Denied, P::Denied, refused, P::Denied },
            Case { "asked once, granted", true, P::Denied, P::Granted, {}, P::Granted },
            Case { "refused for good: not asked", true, P::DeniedForever, P::Granted, refused,
                P::DeniedForever },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            VirtualClock clock;
            FakeLocationService location;
            location.enabled = c.enabled;
            location.currentPermission = c.permission;
            location.answer = c.answer;
            const PhoneFixOutcome taken = takePhoneFix(&location, clock);
            EXPECT_EQ(taken.error, c.error);
            EXPECT_EQ(taken.fix.has_value(), c.error.isEmpty());
            EXPECT_EQ(location.currentPermission, c.after);
            EXPECT_EQ(location.requests, c.error.isEmpty() ? 1 : 0);
        }

        // No location service on this machine at all.
        VirtualClock clock;
        EXPECT_EQ(takePhoneFix(nullptr, clock).error, off);

        // A reading that fails keeps its own text.
        FakeLocationService late;
        late.error = u"геолокация не ответила"_s;
        EXPECT_EQ(takePhoneFix(&late, clock).error, u"геолокация не ответила"_s);
    }

} // namespace
} // namespace korvane
