/*
 * Checks the audio section: which fields show while Codec2 is off, how bitrates outside the
 * offered list survive a save, and how pin numbers are limited. Values are read from a stored
 * message into a map, edited directly or through SettingsForm, and applied onto the stored message
 * again. That last step needs the stored message because it holds what the map cannot express.
 */
#include "data/settings/audio_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Audio = meshtastic::ModuleConfig_AudioConfig;
    using test::choiceOf;

    // Every field present, as the cache holds a section the radio sent back after a save.
    Audio storedAudio()
    {
        Audio audio;
        audio.set_codec2_enabled(true);
        audio.set_ptt_pin(39);
        audio.set_bitrate(meshtastic::ModuleConfig_AudioConfig_Audio_Baud_CODEC2_1600);
        audio.set_i2s_ws(25);
        audio.set_i2s_sd(26);
        audio.set_i2s_din(0);
        audio.set_i2s_sck(27);
        return audio;
    }

    TEST(AudioSectionTest, EverythingButTheSwitchWaitsForCodec2)
    {
        const FieldList fields = AudioSection::fields();
        EXPECT_EQ(test::keysOf(fields),
            (QStringList { u"codec2Enabled"_s, u"bitrate"_s, u"pttPin"_s, u"i2sWs"_s, u"i2sSd"_s,
                u"i2sDin"_s, u"i2sSck"_s }));
        QVariantMap values = AudioSection::read(storedAudio());
        // Visibility is worked out from the map passed in, so the same field list can be asked
        // again after the switch changes.
        for (const auto& field : fields)
            EXPECT_TRUE(field->visible(values)) << field->key().toStdString();
        values.insert(u"codec2Enabled"_s, false);
        // The switch itself has to stay visible, or there would be no way to turn the rest back
        // on.
        for (const auto& field : fields)
            EXPECT_EQ(field->visible(values), field->key() == u"codec2Enabled"_s)
                << field->key().toStdString();
    }

    TEST(AudioSectionTest, BitratesNotOfferedAreKept)
    {
        const auto bitrate = choiceOf(AudioSection::fields(), u"bitrate"_s);
        EXPECT_EQ(test::valuesOf(bitrate->options().options),
            (QList<qint64> { 0, 1, 2, 3, 4, 5, 6, 9, 10 }));
        // Position and value part ways here: 7 and 8 are not offered, so index 7 holds the option
        // with value 9.
        EXPECT_EQ(bitrate->options().options.at(7).label, u"700C bps"_s);

        struct Case {
            const char* name;
            Audio stored;
            qint64 read;
            // A bitrate outside the offered list has no label of its own and is shown as its bare
            // number.
            const char16_t* shownAs;
        };
        const std::array cases {
            Case { "700",
                [] {
                    Audio a = storedAudio();
                    a.set_bitrate(meshtastic::ModuleConfig_AudioConfig_Audio_Baud_CODEC2_700);
                    return a;
                }(),
                7, u"7" },
            Case { "700B",
                [] {
                    Audio a = storedAudio();
                    a.set_bitrate(meshtastic::ModuleConfig_AudioConfig_Audio_Baud_CODEC2_700B);
                    return a;
                }(),
                8, u"8" },
            Case { "a number of a newer schema",
                test::withWireEnum(storedAudio(), Audio::kBitrateFieldNumber, 12), 12, u"12" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The extra field makes the byte comparison below cover data outside the section's own
            // fields as well.
            const Audio stored = test::withNewerField(c.stored);
            const QVariantMap values = AudioSection::read(stored);
            EXPECT_EQ(values.value(u"bitrate"_s), QVariant(c.read));
            // choices() depends on the current values and puts an unlisted bitrate at the end, so
            // the selection has an entry to show. The fixed list in options() does not contain it.
            EXPECT_EQ(bitrate->choices(values).last(),
                (ChoiceOption { QString::fromUtf16(c.shownAs), c.read }));
            // Saved unchanged, byte for byte, also the number only the radio knows.
            EXPECT_EQ(
                proto::toBuffer(AudioSection::apply(stored, values)), proto::toBuffer(stored));
            // Reads the value once more after re-encoding, so the number has to survive the wire
            // format and not only the message in memory.
            EXPECT_EQ(AudioSection::read(test::reencoded(AudioSection::apply(stored, values)))
                          .value(u"bitrate"_s),
                QVariant(c.read));
        }

        // A picked bitrate replaces the unknown one.
        const Audio newer = test::withWireEnum(storedAudio(), Audio::kBitrateFieldNumber, 12);
        SettingsForm form(AudioSection::fields(), AudioSection::read(newer));
        // The form takes numbers as doubles; 2.0 picks the option with value 2.
        ASSERT_TRUE(form.set(u"bitrate"_s, 2.0));
        const Audio written = test::reencoded(AudioSection::apply(newer, form.values()));
        EXPECT_EQ(written.bitrate(), meshtastic::ModuleConfig_AudioConfig_Audio_Baud_CODEC2_2400);
        // No unknown field may be left, so the old 12 is not carried along beside the chosen
        // bitrate.
        EXPECT_EQ(written.GetReflection()->GetUnknownFields(written).field_count(), 0);

        // A number neither the schema nor the radio has keeps the stored bitrate.
        QVariantMap odd = AudioSection::read(storedAudio());
        // Put straight into the map, past the form, to see what apply() does on its own: 40 is
        // dropped and the stored 1600 stays.
        odd.insert(u"bitrate"_s, qint64(40));
        EXPECT_EQ(AudioSection::apply(storedAudio(), odd).bitrate(),
            meshtastic::ModuleConfig_AudioConfig_Audio_Baud_CODEC2_1600);
    }

    TEST(AudioSectionTest, PinsAreClampedAndWritten)
    {
        SettingsForm form(AudioSection::fields(), AudioSection::read(storedAudio()));
        // Numbers out of range are accepted and limited to 0 to 255, so 300 is written as 255 and
        // -4 as 0. The message holds unsigned pins, where an unchecked -4 would turn into
        // 4294967292.
        ASSERT_TRUE(form.set(u"i2sSck"_s, 300.0));
        ASSERT_TRUE(form.set(u"pttPin"_s, -4.0));
        const Audio written = AudioSection::apply(storedAudio(), form.values());
        EXPECT_EQ(written.i2s_sck(), 255u);
        EXPECT_EQ(written.ptt_pin(), 0u);
        EXPECT_EQ(written.i2s_ws(), 25u);
        EXPECT_TRUE(written.codec2_enabled());
    }

} // namespace
} // namespace korvane
