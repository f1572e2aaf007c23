/*
 * Checks the display part of a node's configuration: which choices its fields offer, how they
 * label a value outside that offer, and what survives an edit. The first test asks the fields
 * directly, with no message involved. The second takes a stored message through read, a
 * SettingsForm and apply, then compares the result with the original. The last one fixes the order
 * of the fields and their split into groups.
 */
#include "data/settings/display_section.h"
#include "data/settings/section_value_error.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Display = meshtastic::Config_DisplayConfig;
    using test::choiceOf;

    TEST(DisplaySectionTest, ValuesTheOptionsLackAreShownByTheirLabels)
    {
        const FieldList fields = DisplaySection::fields();
        struct Case {
            const char16_t* key;
            qint64 value;
            const char16_t* label;
            // True when the value is missing from the fixed options and has to be added to the
            // list as an extra entry.
            bool appended;
        };
        // Values outside the options get a label in one of three ways. OLED types 4 and 5 have
        // names although they are not offered, 120 and 45 are worded as durations, and 9 has no
        // name and appears as the bare number. 31536000 is an offered choice with a label of its
        // own instead of a duration.
        const std::array cases {
            Case { u"oled", 5, u"SH 1107 Rotated", true },
            Case { u"oled", 4, u"SH 1107 128x128", true },
            Case { u"oled", 9, u"9", true },
            Case { u"oled", 0, u"Detect Automatically", false },
            Case { u"screenOnSecs", 31536000, u"Всегда включен", false },
            Case { u"screenOnSecs", 120, u"2 минуты", true },
            Case { u"screenOnSecs", 60, u"1 минута", false },
            Case { u"autoScreenCarouselSecs", 0, u"Выключено", false },
            Case { u"autoScreenCarouselSecs", 45, u"45 секунд", true },
            Case { u"compassOrientation", 9, u"9", true },
        };
        for (const Case& c : cases) {
            const QString key = QString::fromUtf16(c.key);
            SCOPED_TRACE(key.toStdString() + " " + std::to_string(c.value));
            const auto field = choiceOf(fields, key);
            // A map with just this one key is enough, since the list depends on the field's own
            // value.
            const QList<ChoiceOption> choices = field->choices({ { key, c.value } });
            EXPECT_EQ(test::labelFor(choices, c.value), QString::fromUtf16(c.label));
            // OLED type 5 turns four options into five, while type 0 leaves them at four. The size
            // check would also reveal an offered value that was listed twice, which the label
            // check alone would miss.
            EXPECT_EQ(choices.size(), field->options().options.size() + (c.appended ? 1 : 0));
        }
        EXPECT_EQ(test::labelsOf(choiceOf(fields, u"oled"_s)->options().options),
            (QStringList { u"Detect Automatically"_s, u"SSD 1306"_s, u"SH 1106"_s, u"SH 1107"_s }));
        EXPECT_EQ(test::labelsOf(choiceOf(fields, u"screenOnSecs"_s)->options().options),
            (QStringList { u"15 секунд"_s, u"30 секунд"_s, u"1 минута"_s, u"5 минут"_s,
                u"10 минут"_s, u"15 минут"_s, u"30 минут"_s, u"1 час"_s, u"Всегда включен"_s }));
        EXPECT_EQ(test::labelsOf(choiceOf(fields, u"autoScreenCarouselSecs"_s)->options().options),
            (QStringList { u"Выключено"_s, u"15 секунд"_s, u"30 секунд"_s, u"1 минута"_s,
                u"5 минут"_s, u"10 минут"_s, u"15 минут"_s }));
        // The entry at position 6 also has the value 6.
        EXPECT_EQ(choiceOf(fields, u"compassOrientation"_s)->options().options.at(6),
            (ChoiceOption { u"180° Inverted"_s, 6 }));
        EXPECT_EQ(test::labelsOf(choiceOf(fields, u"displaymode"_s)->options().options).at(3),
            u"TFT Full Color Displays"_s);
    }

    TEST(DisplaySectionTest, RoundTripKeepsWhatTheFormDoesNotEdit)
    {
        Display stored;
        stored.set_screen_on_secs(31536000);
        // This type is not among the offered options, so the test also shows that editing other
        // fields does not replace it.
        stored.set_oled(meshtastic::Config_DisplayConfig_OledType_OLED_SH1107_ROTATED);
        stored.set_compass_north_top(true);
        stored.set_use_long_node_name(true);
        stored.set_enable_message_bubbles(true);
        // The form has no field for this deprecated setting. Its presence is what gets checked
        // after apply, not its value.
        stored.set_gps_format(
            meshtastic::Config_DisplayConfig_DeprecatedGpsCoordinateFormat_UNUSED);
        stored = test::withNewerField(stored);
        // Recorded after the last change to the message, to prove below that apply works on a
        // copy.
        const QByteArray before = proto::toBuffer(stored);

        SettingsForm form(DisplaySection::fields(), DisplaySection::read(stored));
        // Ten values, one for each key in the group test below.
        EXPECT_EQ(form.values().size(), 10);
        EXPECT_EQ(form.value(u"oled"_s), QVariant(qint64(5)));
        ASSERT_TRUE(form.set(u"use12hClock"_s, true));
        // Numbers are set as doubles here and must still end up as enum values: 1.0 as IMPERIAL
        // and 5.0 as DEGREES_90_INVERTED.
        ASSERT_TRUE(form.set(u"units"_s, 1.0));
        ASSERT_TRUE(form.set(u"compassOrientation"_s, 5.0));

        const Display edited = DisplaySection::apply(stored, form.values());
        EXPECT_EQ(proto::toBuffer(stored), before) << "stored was changed";
        EXPECT_TRUE(edited.use12h_clock());
        EXPECT_EQ(edited.units(), meshtastic::Config_DisplayConfig_DisplayUnits_IMPERIAL);
        EXPECT_EQ(edited.compass_orientation(),
            meshtastic::Config_DisplayConfig_CompassOrientation_DEGREES_90_INVERTED);
        // The OLED type and the screen time travel through the form unchanged. The north, long
        // name and bubble settings have no key there and come from the stored message.
        EXPECT_EQ(edited.oled(), meshtastic::Config_DisplayConfig_OledType_OLED_SH1107_ROTATED);
        EXPECT_EQ(edited.screen_on_secs(), 31536000u);
        EXPECT_TRUE(edited.compass_north_top());
        EXPECT_TRUE(edited.use_long_node_name());
        EXPECT_TRUE(edited.enable_message_bubbles());
        EXPECT_TRUE(edited.has_gps_format());
        EXPECT_TRUE(test::keepsNewerField(edited));

        // A number the schema lacks is refused instead of being sent as the default.
        QVariantMap values = form.values();
        // Inserted into a copy of the map, past the form. The other values were accepted by apply
        // above, so only this one can cause the exception.
        values.insert(u"displaymode"_s, qint64(7));
        EXPECT_THROW(DisplaySection::apply(stored, values), SectionValueError);
    }

    TEST(DisplaySectionTest, FieldsInTheirGroups)
    {
        const FieldList fields = DisplaySection::fields();
        // The comparison depends on order, and the loop below relies on it: the first four keys,
        // up to units, form the first group and the remaining six the second.
        EXPECT_EQ(test::keysOf(fields),
            (QStringList { u"compassOrientation"_s, u"use12hClock"_s, u"headingBold"_s, u"units"_s,
                u"screenOnSecs"_s, u"autoScreenCarouselSecs"_s, u"wakeOnTapOrMotion"_s,
                u"flipScreen"_s, u"displaymode"_s, u"oled"_s }));
        for (int i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(fields.at(i)->group(),
                i < 4 ? u"Экран устройства"_s : u"Выбор времени и переопределения"_s);
        }
    }

} // namespace
} // namespace korvane
