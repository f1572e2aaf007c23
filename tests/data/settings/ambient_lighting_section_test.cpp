/*
 * Checks the ambient lighting section: how colour levels are packed into a sample, which fields it
 * offers, and how a stored config passes through read, SettingsForm and apply. The map of values
 * by field key links these steps, and argb() works on the same map, so the sample follows each
 * edit before anything is written.
 */
#include "data/settings/ambient_lighting_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Ambient = meshtastic::ModuleConfig_AmbientLightingConfig;

    TEST(AmbientLightingSectionTest, TheColourSampleIsOpaqueArgb)
    {
        struct Case {
            qint64 red;
            qint64 green;
            qint64 blue;
            quint32 argb;
        };
        const std::array cases {
            Case { 0, 0, 0, 0xFF000000u },
            Case { 255, 128, 0, 0xFFFF8000u },
            Case { 1, 2, 3, 0xFF010203u },
            Case { 255, 255, 255, 0xFFFFFFFFu },
            // Stored levels beyond a byte never spill into the neighbouring channel.
            Case { 300, -5, 256, 0xFFFF00FFu },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.argb);
            // Levels are clamped rather than cut to their low byte: 300, -5 and 256 give FF, 00
            // and FF, where masking would give 2C, FB and 00.
            EXPECT_EQ(AmbientLightingSection::argb(
                          { { u"red"_s, c.red }, { u"green"_s, c.green }, { u"blue"_s, c.blue } }),
                c.argb);
        }
    }

    TEST(AmbientLightingSectionTest, FieldsAndRoundTrip)
    {
        const FieldList fields = AmbientLightingSection::fields();
        EXPECT_EQ(test::keysOf(fields),
            (QStringList { u"ledState"_s, u"current"_s, u"red"_s, u"green"_s, u"blue"_s }));
        Ambient stored;
        stored.set_led_state(true);
        stored.set_current(10);
        stored.set_red(255);
        stored.set_green(128);
        stored = test::withNewerField(stored);

        SettingsForm form(fields, AmbientLightingSection::read(stored));
        // Blue was never stored and counts as 0, which leaves the last byte 00.
        EXPECT_EQ(AmbientLightingSection::argb(form.values()), 0xFFFF8000u);
        // A number above the limit is not refused: set() takes 40, and 31 is what ends up in the
        // written message.
        ASSERT_TRUE(form.set(u"current"_s, 40.0));
        ASSERT_TRUE(form.set(u"blue"_s, 64.0));
        EXPECT_EQ(AmbientLightingSection::argb(form.values()), 0xFFFF8040u);
        const Ambient written
            = test::reencoded(AmbientLightingSection::apply(stored, form.values()));
        EXPECT_EQ(written.current(), 31u);
        EXPECT_EQ(written.blue(), 64u);
        EXPECT_EQ(written.red(), 255u);
        // The field added by withNewerField has to survive the save, which is why apply() gets the
        // stored message and not just the form's values.
        EXPECT_EQ(written.GetReflection()->GetUnknownFields(written).field_count(), 1);
    }

} // namespace
} // namespace korvane
