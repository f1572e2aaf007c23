/*
 * Checks how the canned message settings travel between the stored protobuf message and a form.
 * read() turns the message into a map of values, SettingsForm edits that map with adjust() run on
 * it, and apply() writes the map back over the stored message. The preset lives in the map alone:
 * it fills and locks the inputs, is not saved, and reads back as manual. The remaining tests cover
 * the two encoder switches that exclude each other and event numbers the schema does not know.
 */
#include "data/settings/canned_message_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Canned = meshtastic::ModuleConfig_CannedMessageConfig;
    using test::choiceOf;
    using test::fieldOf;

    // The switches, pins and events a preset sets, and whether each is open to input.
    const QStringList inputKeys { u"rotary1Enabled"_s, u"updown1Enabled"_s, u"inputbrokerPinA"_s,
        u"inputbrokerPinB"_s, u"inputbrokerPinPress"_s, u"inputbrokerEventCw"_s,
        u"inputbrokerEventCcw"_s, u"inputbrokerEventPress"_s };

    // The pins and the clockwise event differ from what either preset writes, so an input left
    // unfilled would show. The enabled switch and the input source are not among the inputs and
    // must survive a save unchanged.
    Canned storedCanned()
    {
        Canned canned;
        canned.set_enabled(true);
        canned.set_allow_input_source("rotEnc1");
        canned.set_inputbroker_pin_a(21);
        canned.set_inputbroker_pin_b(22);
        canned.set_inputbroker_event_cw(
            meshtastic::ModuleConfig_CannedMessageConfig_InputEventChar_LEFT);
        return canned;
    }

    // Narrows a map to the eight inputs. A key missing from the map gives an invalid QVariant,
    // which fails the comparison with the expected map.
    QVariantMap inputsOf(const QVariantMap& values)
    {
        QVariantMap inputs;
        for (const QString& key : inputKeys)
            inputs.insert(key, values.value(key));
        return inputs;
    }

    TEST(CannedMessageSectionTest, PresetsFillInTheInputsAndLockThem)
    {
        const FieldList fields = CannedMessageSection::fields();
        EXPECT_EQ(fields.size(), 10);
        EXPECT_EQ(test::labelsOf(choiceOf(fields, u"preset"_s)->options().options),
            (QStringList { u"Manual Configuration"_s, u"RAK Rotary Encoder"_s,
                u"M5 Stack Card KB / RAK Keypad"_s }));
        struct Case {
            qint64 preset;
            QVariantMap inputs;
        };
        // Among the event numbers 18 is Down, 17 Up and 10 Select, as the option list in the last
        // test shows. Preset 1 works through the up/down switch with rotary off. Preset 2 sets all
        // eight inputs to false or 0, so the stored pins 21 and 22 have to be overwritten there
        // too.
        const std::array cases {
            Case { 1,
                { { u"rotary1Enabled"_s, false }, { u"updown1Enabled"_s, true },
                    { u"inputbrokerPinA"_s, qint64(4) }, { u"inputbrokerPinB"_s, qint64(10) },
                    { u"inputbrokerPinPress"_s, qint64(9) },
                    { u"inputbrokerEventCw"_s, qint64(18) },
                    { u"inputbrokerEventCcw"_s, qint64(17) },
                    { u"inputbrokerEventPress"_s, qint64(10) } } },
            Case { 2,
                { { u"rotary1Enabled"_s, false }, { u"updown1Enabled"_s, false },
                    { u"inputbrokerPinA"_s, qint64(0) }, { u"inputbrokerPinB"_s, qint64(0) },
                    { u"inputbrokerPinPress"_s, qint64(0) }, { u"inputbrokerEventCw"_s, qint64(0) },
                    { u"inputbrokerEventCcw"_s, qint64(0) },
                    { u"inputbrokerEventPress"_s, qint64(0) } } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.preset);
            const Canned stored = storedCanned();
            // Each preset gets a new form over the same stored message, so nothing carries over
            // from the previous one. Passing adjust() to the form is what lets one edit change the
            // eight inputs.
            SettingsForm form(
                fields, CannedMessageSection::read(stored), CannedMessageSection::adjust);
            ASSERT_TRUE(form.set(u"preset"_s, double(c.preset)));
            EXPECT_EQ(inputsOf(form.values()), c.inputs);
            EXPECT_EQ(form.value(u"preset"_s), QVariant(c.preset));
            for (const QString& key : inputKeys)
                EXPECT_FALSE(fieldOf(fields, key)->enabled(form.values())) << key.toStdString();
            EXPECT_TRUE(fieldOf(fields, u"sendBell"_s)->enabled(form.values()));

            // Saving writes the preset's inputs but not the preset, and keeps the rest.
            const Canned written = CannedMessageSection::apply(stored, form.values());
            EXPECT_EQ(inputsOf(CannedMessageSection::read(written)), c.inputs);
            EXPECT_TRUE(written.enabled());
            EXPECT_EQ(written.allow_input_source(), "rotEnc1");

            // Back to manual: the preset's values stay and the fields open again.
            ASSERT_TRUE(form.set(u"preset"_s, 0.0));
            EXPECT_EQ(inputsOf(form.values()), c.inputs);
            // A pin and an event stand for the reopened fields. After preset 1 the up/down switch
            // is still on, so the rotary switch stays closed in manual mode as well.
            EXPECT_TRUE(fieldOf(fields, u"inputbrokerPinA"_s)->enabled(form.values()));
            EXPECT_TRUE(fieldOf(fields, u"inputbrokerEventPress"_s)->enabled(form.values()));
        }

        // A preset number without a row changes nothing.
        QVariantMap values = CannedMessageSection::read(storedCanned());
        values.insert(u"preset"_s, qint64(3));
        const QVariantMap before = values;
        CannedMessageSection::adjust(values);
        EXPECT_EQ(values, before);
    }

    TEST(CannedMessageSectionTest, AStoredConfigurationAlwaysReadsAsManual)
    {
        // Has the up/down switch and the pins 4, 10 and 9 that preset 1 writes. read() still gives
        // preset 0 and does not work out a preset from stored inputs.
        Canned rotary = storedCanned();
        rotary.set_updown1_enabled(true);
        rotary.set_inputbroker_pin_a(4);
        rotary.set_inputbroker_pin_b(10);
        rotary.set_inputbroker_pin_press(9);
        for (const Canned& stored : { Canned {}, storedCanned(), rotary }) {
            const QVariantMap values = CannedMessageSection::read(stored);
            EXPECT_EQ(values.value(u"preset"_s), QVariant(qint64(0)));
            EXPECT_TRUE(CannedMessageSection::_manual(values));
        }
    }

    TEST(CannedMessageSectionTest, RotaryAndUpDownExcludeEachOther)
    {
        const FieldList fields = CannedMessageSection::fields();
        const auto rotary = fieldOf(fields, u"rotary1Enabled"_s);
        const auto updown = fieldOf(fields, u"updown1Enabled"_s);
        struct Case {
            bool rotaryOn;
            bool updownOn;
            bool rotaryOpen;
            bool updownOpen;
        };
        // A switch that is on stays open, so it can be turned off again, and closes the other one.
        // read() gives preset 0, so no preset lock interferes here.
        const std::array cases {
            Case { false, false, true, true },
            Case { true, false, true, false },
            Case { false, true, false, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.rotaryOn) + std::to_string(c.updownOn));
            QVariantMap values = CannedMessageSection::read(storedCanned());
            values.insert(u"rotary1Enabled"_s, c.rotaryOn);
            values.insert(u"updown1Enabled"_s, c.updownOn);
            EXPECT_EQ(rotary->enabled(values), c.rotaryOpen);
            EXPECT_EQ(updown->enabled(values), c.updownOpen);
        }
    }

    TEST(CannedMessageSectionTest, AnEventTheSchemaLacksIsShownByNumberAndWrittenAsNone)
    {
        const auto cw = choiceOf(CannedMessageSection::fields(), u"inputbrokerEventCw"_s);
        EXPECT_EQ(test::labelsOf(cw->options().options),
            (QStringList { u"None"_s, u"Select"_s, u"Up"_s, u"Down"_s, u"Left"_s, u"Right"_s,
                u"Cancel"_s, u"Back"_s }));
        EXPECT_EQ(test::valuesOf(cw->options().options),
            (QList<qint64> { 0, 10, 17, 18, 19, 20, 24, 27 }));

        // 99 is not a number of the event enum, and the outer helper adds a field the schema
        // lacks, number 999 below. read() must still return the 99 so that the form can show it.
        const Canned stored = test::withNewerField(
            test::withWireEnum(storedCanned(), Canned::kInputbrokerEventCwFieldNumber, 99));
        const QVariantMap values = CannedMessageSection::read(stored);
        EXPECT_EQ(values.value(u"inputbrokerEventCw"_s), QVariant(qint64(99)));
        // The unknown number becomes one more option after the eight listed ones, labelled with
        // the number itself.
        EXPECT_EQ(cw->choices(values).last(), (ChoiceOption { u"99"_s, 99 }));

        const Canned written = test::reencoded(CannedMessageSection::apply(stored, values));
        // None is written as a field that is present with value 0, not as a cleared field.
        EXPECT_TRUE(written.has_inputbroker_event_cw());
        EXPECT_EQ(written.inputbroker_event_cw(),
            meshtastic::ModuleConfig_CannedMessageConfig_InputEventChar_NONE);
        // Only the newer field stays among the unknown data, not the dropped event number.
        const auto& unknown = written.GetReflection()->GetUnknownFields(written);
        ASSERT_EQ(unknown.field_count(), 1);
        EXPECT_EQ(unknown.field(0).number(), 999);

        EXPECT_EQ(CannedMessageSection::_ev(27),
            meshtastic::ModuleConfig_CannedMessageConfig_InputEventChar_BACK);
        // 1 is no listed event, -1 is below the range and 1 << 40 does not fit in 32 bits; each
        // falls back to None.
        for (const qint64 number : { qint64(1), qint64(-1), qint64(1) << 40 })
            EXPECT_EQ(CannedMessageSection::_ev(number),
                meshtastic::ModuleConfig_CannedMessageConfig_InputEventChar_NONE);
    }

} // namespace
} // namespace korvane
