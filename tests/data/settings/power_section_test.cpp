/*
 * Checks how the power section turns a stored radio config into form fields and values, and how
 * edited values are merged back into that config. The hardware model and role choose the field
 * list, read supplies the values, a SettingsForm takes the edits, and apply joins the form's
 * values with the stored message. Two rules run through the cases: a zero in the message stands
 * for a switch that is off, and what the hardware's form doesn't show is carried over from the
 * stored message.
 */
#include "data/settings/power_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Power = meshtastic::Config_PowerConfig;
    using test::choiceOf;

    TEST(PowerSectionTest, FieldsFollowTheProcessorFamilyAndRole)
    {
        // The key lists are compared in order, so a field that moves fails the test just as a
        // missing one does.
        const QStringList all { u"isPowerSaving"_s, u"shutdownOn"_s,
            u"onBatteryShutdownAfterSecs"_s, u"waitBluetoothSecs"_s, u"sdsSecs"_s, u"minWakeSecs"_s,
            u"deviceBatteryInaAddress"_s, u"adcOn"_s, u"adcMultiplierOverride"_s };
        const QStringList base { u"shutdownOn"_s, u"onBatteryShutdownAfterSecs"_s, u"sdsSecs"_s,
            u"minWakeSecs"_s, u"deviceBatteryInaAddress"_s };
        QStringList withPowerSaving = base;
        withPowerSaving.prepend(u"isPowerSaving"_s);
        QStringList withWait = base;
        // Index 2 puts the Bluetooth wait right after shutdownOn and onBatteryShutdownAfterSecs,
        // where the full list has it too.
        withWait.insert(2, u"waitBluetoothSecs"_s);
        struct Case {
            const char* name;
            qint64 hwModel;
            qint64 role;
            QStringList keys;
        };
        // The role matters for some families only. Model 9 gains power saving with roles 5 and 6,
        // while models 83 and 47 with role 5 don't. Models 0 and 999 belong to no family and still
        // get the base list, not an empty one.
        const std::array cases {
            Case { "43, esp32-s3", 43, 0, all },
            Case { "4, esp32", 4, 0, all },
            Case { "9, nrf52840, client", 9, 0, base },
            Case { "9, nrf52840, tracker", 9, 5, withPowerSaving },
            Case { "9, nrf52840, sensor", 9, 6, withPowerSaving },
            Case { "53, esp32-c3", 53, 0, withWait },
            Case { "83, esp32-c6, tracker", 83, 5, withWait },
            Case { "47, rp2040, tracker", 47, 5, base },
            Case { "0, unknown", 0, 0, base },
            Case { "999, unlisted", 999, 5, base },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(test::keysOf(PowerSection::fields(c.hwModel, c.role)), c.keys);
            // The overload taking DeviceCaps must agree with the one taking plain numbers; the
            // other caps keep their defaults here.
            DeviceCaps caps;
            caps.hwModel = c.hwModel;
            caps.role = c.role;
            EXPECT_EQ(test::keysOf(PowerSection::fields(caps)), c.keys);
        }
        // The expected lists are derived from one another, so their sizes are pinned as well: 5
        // base keys plus the Bluetooth wait make 6.
        EXPECT_EQ(all.size(), 9);
        EXPECT_EQ(base.size(), 5);
        EXPECT_EQ(withWait.size(), 6);
    }

    TEST(PowerSectionTest, ProcessorFamiliesCoverTheTable)
    {
        QMap<QString, int> counts;
        // The range starts below zero and ends well past 145, the highest model named here, so a
        // negative or unlisted number that wrongly got a family would raise a count.
        for (qint64 model = -5; model <= 300; ++model) {
            if (const auto family = PowerSection::processorFamily(model))
                ++counts[*family];
        }
        // The counts add up to 102 of the 306 models tried, so the other 204 must give no family.
        // Adding a model to the table, or moving one to another family, changes a number here.
        EXPECT_EQ(counts,
            (QMap<QString, int> { { u"esp32"_s, 18 }, { u"esp32-s3"_s, 40 }, { u"esp32-c3"_s, 1 },
                { u"esp32-c6"_s, 3 }, { u"nrf52840"_s, 35 }, { u"rp2040"_s, 3 },
                { u"portduino"_s, 2 } }));
        // Counts don't notice two models that trade families, so some are also checked by number.
        // Model 37 is a gap inside the range.
        EXPECT_EQ(PowerSection::processorFamily(64), u"esp32"_s);
        EXPECT_EQ(PowerSection::processorFamily(145), u"esp32-s3"_s);
        EXPECT_EQ(PowerSection::processorFamily(37), std::nullopt);
    }

    TEST(PowerSectionTest, ZeroMeansOffForShutdownAndAdc)
    {
        struct Case {
            const char* name;
            quint32 storedShutdown;
            float storedAdc;
            QList<std::pair<QString, QVariant>> edits;
            quint32 writtenShutdown;
            float writtenAdc;
        };
        // The second case edits both numbers to 3600 and 3.0 but leaves the switches off, and
        // zeros are still written. The third turns on just the switches, and the offered 1800 and
        // 2.0 are written.
        const std::array cases {
            Case { "both off, unchanged", 0, 0.0f, {}, 0, 0.0f },
            Case { "a changed value while off stays off", 0, 0.0f,
                { { u"onBatteryShutdownAfterSecs"_s, 3600.0 },
                    { u"adcMultiplierOverride"_s, 3.0 } },
                0, 0.0f },
            Case { "switching on writes the offered value", 0, 0.0f,
                { { u"shutdownOn"_s, true }, { u"adcOn"_s, true } }, 1800, 2.0f },
            Case { "stored values read as on and stay", 600, 3.25f, {}, 600, 3.25f },
            Case { "switching off writes zero", 600, 3.25f,
                { { u"shutdownOn"_s, false }, { u"adcOn"_s, false } }, 0, 0.0f },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Power stored;
            stored.set_on_battery_shutdown_after_secs(c.storedShutdown);
            stored.set_adc_multiplier_override(c.storedAdc);
            // One stored number is read as two values. A stored 0 gives a switch that is off plus
            // the number to offer once it goes on, 1800 or 2.0; a stored 600 gives a switch that
            // is on plus 600.
            const QVariantMap read = PowerSection::read(stored);
            EXPECT_EQ(read.value(u"shutdownOn"_s), QVariant(c.storedShutdown != 0));
            EXPECT_EQ(read.value(u"onBatteryShutdownAfterSecs"_s),
                QVariant(qint64(c.storedShutdown != 0 ? c.storedShutdown : 1800)));
            EXPECT_EQ(read.value(u"adcOn"_s), QVariant(c.storedAdc != 0.0f));
            EXPECT_EQ(read.value(u"adcMultiplierOverride"_s),
                QVariant(c.storedAdc != 0.0f ? double(c.storedAdc) : 2.0));

            // Model 43 has the full field list, so both switches and both numbers can be edited.
            SettingsForm form(PowerSection::fields(43, 0), read);
            for (const auto& [key, value] : c.edits)
                ASSERT_TRUE(form.set(key, value));
            const Power written = PowerSection::apply(stored, form.values());
            // The number alone can't prove that zero was written, because the getter of an unset
            // field returns 0 too. The has_ checks require an explicit value.
            EXPECT_TRUE(written.has_on_battery_shutdown_after_secs());
            EXPECT_EQ(written.on_battery_shutdown_after_secs(), c.writtenShutdown);
            EXPECT_TRUE(written.has_adc_multiplier_override());
            // The floats used here, such as 3.25, are exact in binary, so going to double and back
            // needs no tolerance.
            EXPECT_EQ(written.adc_multiplier_override(), c.writtenAdc);
        }
        // The multiplier is kept within what the radio takes.
        SettingsForm form(PowerSection::fields(43, 0), PowerSection::read(Power {}));
        // A number out of range is accepted and clamped, not refused: set returns true and 9.0
        // becomes 6.0. In the same way the address 300 becomes 127, held as an integer although a
        // double was passed.
        ASSERT_TRUE(form.set(u"adcMultiplierOverride"_s, 9.0));
        EXPECT_EQ(form.value(u"adcMultiplierOverride"_s), QVariant(6.0));
        ASSERT_TRUE(form.set(u"deviceBatteryInaAddress"_s, 300.0));
        EXPECT_EQ(form.value(u"deviceBatteryInaAddress"_s), QVariant(qint64(127)));
    }

    TEST(PowerSectionTest, IntervalLists)
    {
        const FieldList fields = PowerSection::fields(43, 0);
        const QList<ChoiceOption> sleep = choiceOf(fields, u"sdsSecs"_s)->options().options;
        EXPECT_EQ(sleep.size(), 34);
        EXPECT_EQ(sleep.first(), (ChoiceOption { u"Не задан"_s, 0 }));
        EXPECT_EQ(sleep.last(), (ChoiceOption { u"Никогда"_s, 2147483647 }));

        const QList<ChoiceOption> shutdown
            = choiceOf(fields, u"onBatteryShutdownAfterSecs"_s)->options().options;
        EXPECT_EQ(shutdown.size(), 23);
        EXPECT_EQ(shutdown.first(), (ChoiceOption { u"30 секунд"_s, 30 }));
        EXPECT_EQ(shutdown.last(), (ChoiceOption { u"72 часа"_s, 259200 }));
        // Off is expressed by shutdownOn, so the list of times must offer neither 0 nor the
        // "never" value that ends the sleep list.
        EXPECT_FALSE(test::valuesOf(shutdown).contains(0));
        EXPECT_FALSE(test::valuesOf(shutdown).contains(2147483647));
        // A stored time outside the list is shown by its interval label.
        EXPECT_EQ(choiceOf(fields, u"onBatteryShutdownAfterSecs"_s)
                      ->choices({ { u"onBatteryShutdownAfterSecs"_s, qint64(100) } })
                      .last(),
            (ChoiceOption { u"100 секунд"_s, 100 }));

        EXPECT_EQ(test::valuesOf(choiceOf(fields, u"waitBluetoothSecs"_s)->options().options),
            (QList<qint64> { 0, 15, 30, 60, 120, 300, 600, 900 }));
        EXPECT_EQ(test::valuesOf(choiceOf(fields, u"minWakeSecs"_s)->options().options),
            (QList<qint64> { 0, 1, 5, 10, 15, 30, 60 }));
    }

    TEST(PowerSectionTest, FieldsMissingForTheHardwareAreWrittenBackAsStored)
    {
        Power stored;
        stored.set_is_power_saving(true);
        stored.set_wait_bluetooth_secs(60);
        stored.set_adc_multiplier_override(4.5f);
        stored.set_ls_secs(300);
        // The value needs 48 bits, so a copy that went through 32 bits would show.
        stored.set_powermon_enables(0xFFFF'FFFF'FFFFull);
        stored = test::withNewerField(stored);

        // An nRF52840 client shows neither power saving, the Bluetooth wait nor the ADC override.
        SettingsForm form(PowerSection::fields(9, 0), PowerSection::read(stored));
        ASSERT_TRUE(form.set(u"sdsSecs"_s, 86400.0));
        const Power edited = PowerSection::apply(stored, form.values());
        EXPECT_EQ(edited.sds_secs(), 86400u);
        // These fields have no place in this hardware's form. The 4.5 must stay, since taking the
        // absent adcOn for a switch that is off would write 0.
        EXPECT_TRUE(edited.is_power_saving());
        EXPECT_EQ(edited.wait_bluetooth_secs(), 60u);
        EXPECT_EQ(edited.adc_multiplier_override(), 4.5f);
        EXPECT_EQ(edited.ls_secs(), 300u);
        EXPECT_EQ(edited.powermon_enables(), 0xFFFF'FFFF'FFFFull);
        EXPECT_TRUE(test::keepsNewerField(edited));

        const FieldList esp = PowerSection::fields(43, 0);
        EXPECT_EQ(test::fieldOf(esp, u"adcOn"_s)->group(), u"Батарея"_s);
        EXPECT_EQ(test::fieldOf(esp, u"isPowerSaving"_s)->group(), u"Питание"_s);
        EXPECT_EQ(test::fieldOf(esp, u"onBatteryShutdownAfterSecs"_s)->label(),
            test::fieldOf(esp, u"shutdownOn"_s)->label());
        // Visibility follows the switch value in the map passed in, so the number appears and
        // vanishes while the user edits.
        EXPECT_FALSE(
            test::fieldOf(esp, u"adcMultiplierOverride"_s)->visible({ { u"adcOn"_s, false } }));
        EXPECT_TRUE(test::fieldOf(esp, u"onBatteryShutdownAfterSecs"_s)
                        ->visible({ { u"shutdownOn"_s, true } }));
    }

} // namespace
} // namespace korvane
