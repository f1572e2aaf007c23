/*
 * Checks which telemetry fields a form offers for a firmware version, when each one is visible,
 * and what a save writes. The field list depends on the firmware, but reading and applying do not,
 * so a value without a field in the form still travels back to the message. The message may also
 * hold settings that no form field covers, and apply() has to leave these as they were stored.
 */
#include "data/settings/settings_form.h"
#include "data/settings/telemetry_section.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Telemetry = meshtastic::ModuleConfig_TelemetryConfig;
    using test::choiceOf;
    using test::fieldOf;
    using test::keysOf;

    TEST(TelemetrySectionTest, TheDeviceSwitchComesWithFirmware2713)
    {
        const QStringList older { u"deviceUpdateInterval"_s, u"environmentMeasurementEnabled"_s,
            u"environmentUpdateInterval"_s, u"environmentScreenEnabled"_s,
            u"environmentDisplayFahrenheit"_s, u"airQualityEnabled"_s, u"airQualityInterval"_s,
            u"powerMeasurementEnabled"_s, u"powerUpdateInterval"_s, u"powerScreenEnabled"_s };
        // The newer list is the older one with the device switch in front, so the order of the
        // remaining fields must not change.
        const QStringList newer = QStringList { u"deviceTelemetryEnabled"_s } + older;
        struct Case {
            const char16_t* firmware;
            QStringList keys;
        };
        // 2.7.12 and 2.7.13 sit on either side of the border. 2.8.0 and 3.0.0 have smaller later
        // parts, which must not make them look older.
        const std::array cases {
            Case { u"2.7.12", older },
            Case { u"", older },
            Case { u"2.7.13", newer },
            Case { u"2.8.0", newer },
            Case { u"3.0.0", newer },
        };
        // A default message gives a map with each switch off; the second map differs in the device
        // switch alone.
        const QVariantMap off = TelemetrySection::read(Telemetry {});
        QVariantMap on = off;
        on.insert(u"deviceTelemetryEnabled"_s, true);
        for (const Case& c : cases) {
            const QString firmware = QString::fromUtf16(c.firmware);
            SCOPED_TRACE(firmware.toStdString());
            const FieldList fields = TelemetrySection::fields(firmware);
            EXPECT_EQ(keysOf(fields), c.keys);
            DeviceCaps caps;
            // The overload that takes device capabilities must give the same keys as the one that
            // takes the version text.
            caps.firmware = firmware;
            EXPECT_EQ(keysOf(TelemetrySection::fields(caps)), c.keys);
            // Without the switch the device interval is always there; with it, only under it.
            const auto interval = fieldOf(fields, u"deviceUpdateInterval"_s);
            // Ten keys means a list without the device switch, and then the interval shows even
            // though the map says off. With eleven keys the same map hides it.
            EXPECT_EQ(interval->visible(off), c.keys.size() == 10);
            EXPECT_TRUE(interval->visible(on));
        }
        // The visibility check above uses 10 to recognise the older list, so adding a field there
        // means changing both numbers.
        EXPECT_EQ(older.size(), 10);
    }

    TEST(TelemetrySectionTest, EachIntervalShowsOnlyUnderItsSwitch)
    {
        const FieldList fields = TelemetrySection::fields(u"2.8.0"_s);
        struct Case {
            const char16_t* toggle;
            QStringList shown;
        };
        const std::array cases {
            Case { u"environmentMeasurementEnabled",
                { u"environmentUpdateInterval"_s, u"environmentScreenEnabled"_s,
                    u"environmentDisplayFahrenheit"_s } },
            Case { u"airQualityEnabled", { u"airQualityInterval"_s } },
            Case {
                u"powerMeasurementEnabled", { u"powerUpdateInterval"_s, u"powerScreenEnabled"_s } },
        };
        const QVariantMap allOff = TelemetrySection::read(Telemetry {});
        for (const Case& c : cases) {
            const QString toggle = QString::fromUtf16(c.toggle);
            SCOPED_TRACE(toggle.toStdString());
            QVariantMap values = allOff;
            values.insert(toggle, true);
            for (const QString& key : c.shown) {
                // Checking the off state first proves that the switch makes the field appear, and
                // not that it was visible anyway.
                EXPECT_FALSE(fieldOf(fields, key)->visible(allOff)) << key.toStdString();
                EXPECT_TRUE(fieldOf(fields, key)->visible(values)) << key.toStdString();
            }
            // The switch itself must stay visible while off, or the user could never turn its
            // group on.
            EXPECT_TRUE(fieldOf(fields, toggle)->visible(allOff));
        }
    }

    TEST(TelemetrySectionTest, IntervalOptionsAndAStoredIntervalTheyLack)
    {
        const auto interval
            = choiceOf(TelemetrySection::fields(u"2.8.0"_s), u"powerUpdateInterval"_s);
        const QStringList labels { u"Не задан"_s, u"30 минут"_s, u"1 час"_s, u"2 часа"_s,
            u"3 часа"_s, u"4 часа"_s, u"5 часов"_s, u"6 часов"_s, u"12 часов"_s, u"18 часов"_s,
            u"24 часа"_s, u"36 часов"_s, u"48 часов"_s, u"72 часа"_s, u"Никогда"_s };
        // 3600 seconds is the listed "1 час", so nothing is appended and the fifteen labels match
        // exactly.
        EXPECT_EQ(test::labelsOf(interval->choices({ { u"powerUpdateInterval"_s, qint64(3600) } })),
            labels);

        Telemetry stored;
        stored.set_power_update_interval(600);
        const QList<ChoiceOption> choices = interval->choices(TelemetrySection::read(stored));
        // 600 seconds is not listed, so it becomes the sixteenth choice, with a label worked out
        // from the number: 600 / 60 = 10 minutes.
        ASSERT_EQ(choices.size(), 16);
        EXPECT_EQ(choices.last(), (ChoiceOption { u"10 минут"_s, 600 }));
        EXPECT_EQ(
            TelemetrySection::apply(stored, TelemetrySection::read(stored)).power_update_interval(),
            600u);
    }

    TEST(TelemetrySectionTest, RoundTripKeepsWhatTheFormDoesNotEdit)
    {
        Telemetry stored;
        stored.set_device_telemetry_enabled(true);
        stored.set_device_update_interval(1800);
        stored.set_environment_measurement_enabled(true);
        stored.set_health_measurement_enabled(true);
        stored.set_health_update_interval(900);
        stored.set_health_screen_enabled(true);
        stored.set_air_quality_screen_enabled(true);
        // Health and air-quality screen settings have no form field, and this adds a field unknown
        // to the schema. All of them must survive the save.
        stored = test::withNewerField(stored);

        // Firmware before 2.7.13 has no device switch in the form; its value still goes back.
        SettingsForm form(TelemetrySection::fields(u"2.7.12"_s), TelemetrySection::read(stored));
        // Eleven values for ten fields: read() also returns the device switch, which this form
        // keeps as a hidden value.
        EXPECT_EQ(form.values().size(), 11);
        ASSERT_TRUE(form.set(u"deviceUpdateInterval"_s, 7200.0));
        ASSERT_TRUE(form.set(u"environmentDisplayFahrenheit"_s, true));
        EXPECT_FALSE(form.set(u"deviceTelemetryEnabled"_s, false)) << "no such field on 2.7.12";

        // Applies the form's whole map, including the hidden device switch, so that switch is
        // written back as true.
        const Telemetry edited = test::reencoded(TelemetrySection::apply(stored, form.values()));
        Telemetry expected = stored;
        expected.set_device_update_interval(7200);
        expected.set_environment_display_fahrenheit(true);
        // apply() also writes form values the user left alone, so the expected message sets them
        // to 0 and false explicitly.
        expected.set_environment_update_interval(0);
        expected.set_environment_screen_enabled(false);
        expected.set_air_quality_enabled(false);
        expected.set_air_quality_interval(0);
        expected.set_power_measurement_enabled(false);
        expected.set_power_update_interval(0);
        expected.set_power_screen_enabled(false);
        // Both sides go through the same re-encoding, so the buffers differ only if the contents
        // do.
        EXPECT_EQ(proto::toBuffer(edited), proto::toBuffer(test::reencoded(expected)));
        EXPECT_TRUE(edited.device_telemetry_enabled());
        EXPECT_TRUE(edited.health_measurement_enabled());
        EXPECT_EQ(edited.health_update_interval(), 900u);
        EXPECT_EQ(edited.GetReflection()->GetUnknownFields(edited).field_count(), 1);
    }

} // namespace
} // namespace korvane
