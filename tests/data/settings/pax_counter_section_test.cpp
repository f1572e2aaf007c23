/*
 * Checks the pax counter settings from stored message to value map, through the form, and back.
 * The two kinds of unset value behave differently. An interval of 0 is shown under the default's
 * label and saved as 0, while a threshold of 0 is read as -80 and saved as -80. The remaining
 * checks cover the threshold range and the switch that hides the other fields.
 */
#include "data/settings/int_field_spec.h"
#include "data/settings/pax_counter_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Pax = meshtastic::ModuleConfig_PaxcounterConfig;

    // The thresholds are separate arguments so that a test can give each its own value. The extra
    // field added at the end is the one counted after a save further down.
    Pax storedPax(quint32 interval, qint32 wifi, qint32 ble)
    {
        Pax pax;
        pax.set_enabled(true);
        pax.set_paxcounter_update_interval(interval);
        pax.set_wifi_threshold(wifi);
        pax.set_ble_threshold(ble);
        return test::withNewerField(pax);
    }

    TEST(PaxCounterSectionTest, AZeroIntervalShowsAsTheFirmwaresDefaultAndStaysZero)
    {
        const auto interval
            = test::choiceOf(PaxCounterSection::fields(), u"paxcounterUpdateInterval"_s);
        const QList<qint64> listed { 900, 1800, 3600, 7200, 10800, 14400, 18000, 21600, 43200,
            64800, 86400, 129600, 172800, 259200 };
        // Index 2 is the one-hour option. With 0 stored it carries 0 instead of 3600 and the list
        // keeps its length.
        QList<qint64> withZero = listed;
        withZero[2] = 0;
        struct Case {
            quint32 stored;
            QList<qint64> values;
        };
        const std::array cases {
            Case { 0, withZero },
            Case { 3600, listed },
            Case { 900, listed },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            const Pax stored = storedPax(c.stored, -70, -90);
            const QVariantMap values = PaxCounterSection::read(stored);
            const QList<ChoiceOption> choices = interval->choices(values);
            EXPECT_EQ(test::valuesOf(choices), c.values);
            // The label at index 2 stays the same in all three cases, whether the option carries 0
            // or 3600.
            EXPECT_EQ(choices.at(2).label, u"1 час"_s);
            EXPECT_EQ(choices.first().label, u"15 минут"_s);
            // An unedited save must return 0 as 0 and not turn it into an explicit 3600.
            EXPECT_EQ(
                PaxCounterSection::apply(stored, values).paxcounter_update_interval(), c.stored);
        }
    }

    // The default is filled in by read, so it is already in the map when apply runs. A stored 0
    // therefore becomes an explicit -80 on the first save, even when nothing was edited.
    TEST(PaxCounterSectionTest, AnUnsetThresholdReadsAndSavesAsMinus80)
    {
        struct Case {
            qint32 stored;
            qint64 read;
        };
        const std::array cases {
            Case { 0, -80 },
            Case { -50, -50 },
            Case { -120, -120 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            const Pax stored = storedPax(3600, c.stored, c.stored);
            const QVariantMap values = PaxCounterSection::read(stored);
            EXPECT_EQ(values.value(u"wifiThreshold"_s), QVariant(c.read));
            EXPECT_EQ(values.value(u"bleThreshold"_s), QVariant(c.read));
            const Pax written = test::reencoded(PaxCounterSection::apply(stored, values));
            EXPECT_EQ(written.wifi_threshold(), c.read);
            EXPECT_EQ(written.ble_threshold(), c.read);
            // The single unknown field is the one storedPax added, so a save neither drops nor
            // duplicates it.
            EXPECT_EQ(written.GetReflection()->GetUnknownFields(written).field_count(), 1);
        }

        const FieldList fields = PaxCounterSection::fields();
        for (const QString& key : { u"wifiThreshold"_s, u"bleThreshold"_s }) {
            const auto threshold
                = std::dynamic_pointer_cast<const IntFieldSpec>(test::fieldOf(fields, key));
            // Null would mean that the field is not an integer field and has no range to check.
            ASSERT_TRUE(threshold);
            EXPECT_EQ(threshold->min(), -120);
            EXPECT_EQ(threshold->max(), -1);
            EXPECT_EQ(threshold->unit(), u"dBm"_s);
            EXPECT_FALSE(threshold->group().has_value());
        }
        // A typed 0 cannot pass: the range ends at -1.
        SettingsForm form(fields, PaxCounterSection::read(storedPax(0, 0, 0)));
        // Set accepts the 0 but limits it to the nearest allowed value, -1. If 0 were kept, the
        // next read would take it for an unset threshold and show -80.
        ASSERT_TRUE(form.set(u"wifiThreshold"_s, 0.0));
        EXPECT_EQ(form.value(u"wifiThreshold"_s), QVariant(qint64(-1)));
    }

    TEST(PaxCounterSectionTest, TheSwitchShowsTheRest)
    {
        const FieldList fields = PaxCounterSection::fields();
        QVariantMap values = PaxCounterSection::read(storedPax(0, 0, 0));
        // Visibility is worked out from the map passed in, so the same field objects serve for
        // both positions of the switch.
        values.insert(u"enabled"_s, false);
        for (const auto& field : fields)
            EXPECT_EQ(field->visible(values), field->key() == u"enabled"_s);
        values.insert(u"enabled"_s, true);
        for (const auto& field : fields)
            EXPECT_TRUE(field->visible(values));
    }

} // namespace
} // namespace korvane
