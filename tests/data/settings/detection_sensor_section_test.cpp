/*
 * Checks the way of the detection sensor settings from a stored message to an edited one: read()
 * turns the message into a map of values, a SettingsForm built on fields() shows and changes them,
 * and apply() writes them over the stored message. The tests share one fully filled message, so
 * that a value lost on the way shows up as a difference. Encoded bytes are compared where nothing
 * was edited, single fields where something was.
 */
#include "data/settings/detection_sensor_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Detection = meshtastic::ModuleConfig_DetectionSensorConfig;

    // Every field present, so that an unedited apply gives the same bytes.
    Detection storedDetection()
    {
        // Two values are picked for their edge cases: 45 seconds is missing from the interval
        // options, and the Cyrillic name takes two UTF-8 bytes a letter.
        Detection detection;
        detection.set_enabled(false);
        detection.set_send_bell(true);
        detection.set_name("Калитка");
        detection.set_monitor_pin(13);
        detection.set_detection_trigger_type(
            meshtastic::ModuleConfig_DetectionSensorConfig_TriggerType_RISING_EDGE);
        detection.set_minimum_broadcast_secs(45);
        detection.set_state_broadcast_secs(900);
        detection.set_use_pullup(false);
        return test::withNewerField(detection);
    }

    TEST(DetectionSensorSectionTest, OffShowsOnlyTheSwitchAndWritesTheHiddenValuesBack)
    {
        const Detection stored = storedDetection();
        SettingsForm form(DetectionSensorSection::fields(), DetectionSensorSection::read(stored));
        ASSERT_EQ(form.groups().size(), 1);
        EXPECT_EQ(test::keysOf(form.groups().first().fields), (QStringList { u"enabled"_s }));
        // The seven hidden fields have to survive apply() as well, so the whole encoding is
        // compared and not just the switch.
        EXPECT_EQ(proto::toBuffer(DetectionSensorSection::apply(stored, form.values())),
            proto::toBuffer(stored));

        ASSERT_TRUE(form.set(u"enabled"_s, true));
        EXPECT_EQ(test::keysOf(DetectionSensorSection::fields()).size(), 8);
        // The fields are summed over the groups, since the form may spread them; a sum of 8 means
        // none stays hidden once the switch is on.
        qsizetype shown = 0;
        for (const SettingsForm::Group& group : form.groups())
            shown += group.fields.size();
        EXPECT_EQ(shown, 8);
        const Detection written = DetectionSensorSection::apply(stored, form.values());
        EXPECT_TRUE(written.enabled());
        EXPECT_EQ(written.name(), "Калитка");

        // An interval the options lack is shown by its label.
        const auto minimum
            = test::choiceOf(DetectionSensorSection::fields(), u"minimumBroadcastSecs"_s);
        // choices() gets the current values and puts the 45 found there last, while options()
        // keeps its fixed 21 entries.
        EXPECT_EQ(minimum->choices(form.values()).last(), (ChoiceOption { u"45 секунд"_s, 45 }));
        EXPECT_EQ(minimum->options().options.size(), 21);
        EXPECT_EQ(test::choiceOf(DetectionSensorSection::fields(), u"stateBroadcastSecs"_s)
                      ->options()
                      .options.size(),
            15);
    }

    TEST(DetectionSensorSectionTest, ALongNameIsCutAtACharacterBoundary)
    {
        SettingsForm form(
            DetectionSensorSection::fields(), DetectionSensorSection::read(storedDetection()));
        // 9 Cyrillic letters are 18 bytes; the tenth would make 20.
        ASSERT_TRUE(form.set(u"name"_s, u"Калиткасадх"_s));
        EXPECT_EQ(form.value(u"name"_s), QVariant(u"Калиткаса"_s));
        // 18 ASCII letters take 18 bytes and the emoji four more, 22 in all. The emoji goes as a
        // whole, because a cut inside it would leave broken text.
        ASSERT_TRUE(form.set(u"name"_s, u"abcdefghijklmnopqr😀"_s));
        EXPECT_EQ(form.value(u"name"_s), QVariant(u"abcdefghijklmnopqr"_s));
        ASSERT_TRUE(form.set(u"name"_s, u"Door sensor 2"_s));
        EXPECT_EQ(DetectionSensorSection::apply(storedDetection(), form.values()).name(),
            "Door sensor 2");
    }

    TEST(DetectionSensorSectionTest, ATriggerTypeTheSchemaLacksKeepsTheStoredOne)
    {
        const Detection newer
            = test::withWireEnum(storedDetection(), Detection::kDetectionTriggerTypeFieldNumber, 9);
        const QVariantMap values = DetectionSensorSection::read(newer);
        // read() passes the raw number on instead of falling back to a known type.
        EXPECT_EQ(values.value(u"detectionTriggerType"_s), QVariant(qint64(9)));
        const auto trigger
            = test::choiceOf(DetectionSensorSection::fields(), u"detectionTriggerType"_s);
        EXPECT_EQ(trigger->choices(values).last(), (ChoiceOption { u"9"_s, 9 }));
        EXPECT_EQ(test::labelsOf(trigger->options().options),
            (QStringList { u"Low"_s, u"High"_s, u"Falling Edge"_s, u"Rising Edge"_s,
                u"Either Edge Low"_s, u"Either Edge High"_s }));
        // Nothing was edited, so the 9 must go out as it came in, although the schema has no name
        // for it.
        EXPECT_EQ(
            proto::toBuffer(DetectionSensorSection::apply(newer, values)), proto::toBuffer(newer));

        // A number unknown to both keeps what the radio has; a listed one is written.
        QVariantMap odd = DetectionSensorSection::read(storedDetection());
        odd.insert(u"detectionTriggerType"_s, qint64(77));
        EXPECT_EQ(DetectionSensorSection::apply(storedDetection(), odd).detection_trigger_type(),
            meshtastic::ModuleConfig_DetectionSensorConfig_TriggerType_RISING_EDGE);
        // 5 is a listed type, so it replaces the stored one even where that is the unknown 9.
        odd.insert(u"detectionTriggerType"_s, qint64(5));
        EXPECT_EQ(DetectionSensorSection::apply(newer, odd).detection_trigger_type(),
            meshtastic::ModuleConfig_DetectionSensorConfig_TriggerType_EITHER_EDGE_ACTIVE_HIGH);
    }

} // namespace
} // namespace korvane
