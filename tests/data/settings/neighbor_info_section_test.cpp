/*
 * Drives the neighbour info settings through a full cycle: a stored protobuf message is read into
 * a value map, fields and a form work on that map, and apply merges it back over the stored
 * message. The stored message is passed again to apply because the map holds just the editable
 * values. The interval choices are computed from the current values, so the same field can offer a
 * different list after an edit. The enabled value decides which groups the form shows.
 */
#include "data/settings/neighbor_info_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using NeighborInfo = meshtastic::ModuleConfig_NeighborInfoConfig;

    // Enabled is on so that the dependent fields start visible. The extra field added at the end
    // makes the byte comparisons below also notice a save that drops data the section does not
    // edit.
    NeighborInfo storedNeighborInfo(quint32 interval)
    {
        NeighborInfo info;
        info.set_enabled(true);
        info.set_update_interval(interval);
        info.set_transmit_over_lora(false);
        return test::withNewerField(info);
    }

    TEST(NeighborInfoSectionTest, AZeroIntervalShowsAsTheFirmwaresDefaultAndStaysZero)
    {
        const auto interval = test::choiceOf(NeighborInfoSection::fields(), u"updateInterval"_s);
        const QStringList labels { u"4 часа"_s, u"5 часов"_s, u"6 часов"_s, u"12 часов"_s,
            u"18 часов"_s, u"24 часа"_s, u"36 часов"_s, u"48 часов"_s, u"72 часа"_s };
        const QList<qint64> listed { 14400, 18000, 21600, 43200, 64800, 86400, 129600, 172800,
            259200 };
        // With 0 stored, the first option keeps its label of four hours but carries 0 instead of
        // 14400. The stored value can then be selected without being rewritten.
        QList<qint64> withZero = listed;
        withZero[0] = 0;
        // An interval outside the list is appended as a tenth option, so 600 seconds stays
        // selectable as "10 минут".
        QList<qint64> withOdd = listed;
        withOdd << 600;
        struct Case {
            quint32 stored;
            QList<qint64> values;
            QString shownLabel;
        };
        const std::array cases {
            Case { 0, withZero, u"4 часа"_s },
            Case { 14400, listed, u"4 часа"_s },
            Case { 43200, listed, u"12 часов"_s },
            Case { 600, withOdd, u"10 минут"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            const NeighborInfo stored = storedNeighborInfo(c.stored);
            const QVariantMap values = NeighborInfoSection::read(stored);
            const QList<ChoiceOption> choices = interval->choices(values);
            EXPECT_EQ(test::valuesOf(choices), c.values);
            // Compares the nine fixed labels alone, since the 600 case has a tenth.
            EXPECT_EQ(test::labelsOf(choices).mid(0, 9), labels);
            // indexOf gives -1 when nothing matches, so the assertion must stop the test before
            // at() is called with that index.
            const qsizetype selected = test::valuesOf(choices).indexOf(qint64(c.stored));
            ASSERT_GE(selected, 0);
            EXPECT_EQ(choices.at(selected).label, c.shownLabel);
            // Written back as stored, byte for byte.
            EXPECT_EQ(proto::toBuffer(NeighborInfoSection::apply(stored, values)),
                proto::toBuffer(stored));
        }

        // Picking another interval leaves 0 behind, and the default's option its own value again.
        SettingsForm form(
            NeighborInfoSection::fields(), NeighborInfoSection::read(storedNeighborInfo(0)));
        ASSERT_TRUE(form.set(u"updateInterval"_s, 86400.0));
        EXPECT_EQ(test::valuesOf(interval->choices(form.values())), listed);
        EXPECT_EQ(
            NeighborInfoSection::apply(storedNeighborInfo(0), form.values()).update_interval(),
            86400u);
    }

    TEST(NeighborInfoSectionTest, TheSwitchShowsTheRest)
    {
        const FieldList fields = NeighborInfoSection::fields();
        EXPECT_EQ(test::keysOf(fields),
            (QStringList { u"enabled"_s, u"updateInterval"_s, u"transmitOverLora"_s }));
        QVariantMap values = NeighborInfoSection::read(storedNeighborInfo(0));
        SettingsForm on(fields, values);
        EXPECT_EQ(on.groups().size(), 2);
        // The form is built from the changed map, and with the switch off one of the two groups
        // disappears.
        values.insert(u"enabled"_s, false);
        SettingsForm off(fields, values);
        ASSERT_EQ(off.groups().size(), 1);
        EXPECT_EQ(test::keysOf(off.groups().first().fields), (QStringList { u"enabled"_s }));
    }

} // namespace
} // namespace korvane
