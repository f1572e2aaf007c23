/*
 * Checks the field list of the external notification module by taking a protobuf config to a value
 * map and back. read fills the map, the map decides which fields are visible and which choices are
 * offered, and apply writes it over the stored config. The steps build on each other, because the
 * same map gains pins as the test goes on.
 */
#include "data/settings/choice_field_spec.h"
#include "data/settings/external_notification_section.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::fieldOf;

    using Notification = meshtastic::ModuleConfig_ExternalNotificationConfig;

    TEST(ExternalNotificationSectionTest, PinSwitchesShowOnlyWithTheirPinAndAreWrittenHidden)
    {
        // No pin is set here, so both switches start hidden although they are stored as on.
        Notification stored;
        stored.set_enabled(true);
        stored.set_active(true);
        stored.set_use_pwm(true);
        stored.set_output_ms(1500);
        stored.set_nag_timeout(45);
        const FieldList fields = ExternalNotificationSection::fields();
        ASSERT_EQ(fields.size(), 15);
        QVariantMap values = ExternalNotificationSection::read(stored);
        EXPECT_EQ(values.size(), 15);

        const auto active = fieldOf(fields, u"active"_s);
        const auto pwm = fieldOf(fields, u"usePwm"_s);
        EXPECT_FALSE(active->visible(values));
        EXPECT_FALSE(pwm->visible(values));
        // Hidden values still go out as they were.
        Notification written = ExternalNotificationSection::apply(stored, values);
        EXPECT_TRUE(written.active());
        EXPECT_TRUE(written.use_pwm());

        values.insert(u"output"_s, qint64(13));
        EXPECT_TRUE(active->visible(values));
        // The output pin alone reveals active, while usePwm waits for the buzzer pin, so the two
        // switches must depend on different pins.
        EXPECT_FALSE(pwm->visible(values));
        values.insert(u"outputBuzzer"_s, qint64(4));
        EXPECT_TRUE(pwm->visible(values));
        values.insert(u"alertMessageVibra"_s, true);
        written = ExternalNotificationSection::apply(stored, values);
        EXPECT_EQ(written.output(), 13u);
        EXPECT_EQ(written.output_buzzer(), 4u);
        EXPECT_TRUE(written.alert_message_vibra());

        // Values the options lack are offered with their own labels.
        const auto outputMs
            = std::dynamic_pointer_cast<const ChoiceFieldSpec>(fieldOf(fields, u"outputMs"_s));
        // 1500 is not among the listed options, so choices() adds it at the end; otherwise the
        // current setting would have no entry to select.
        EXPECT_EQ(outputMs->choices(values).last(), (ChoiceOption { u"1500 мс"_s, 1500 }));
        const auto nag
            = std::dynamic_pointer_cast<const ChoiceFieldSpec>(fieldOf(fields, u"nagTimeout"_s));
        EXPECT_EQ(nag->options().options.size(), 7);
        EXPECT_EQ(nag->options().options.at(1), (ChoiceOption { u"1 секунда"_s, 1 }));
        EXPECT_EQ(nag->choices(values).last(), (ChoiceOption { u"45 секунд"_s, 45 }));
        EXPECT_EQ(written.output_ms(), 1500u);
        EXPECT_EQ(written.nag_timeout(), 45u);
    }

} // namespace
} // namespace korvane
