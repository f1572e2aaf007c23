/*
 * Exercises the conversion between a serial-module config message and the map of values that a
 * settings form edits. Each test begins with the same stored message, reads it into a map, and
 * most edits go into a copy of that map which is then applied on top of the stored message. Where
 * a number outside the schema is involved, the result also goes through the byte encoding, so the
 * checks see the number that would be transmitted.
 */
#include "core/proto/message_codec.h"
#include "core/proto/wire_enum.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/serial_section.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <google/protobuf/unknown_field_set.h>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::choiceOf;
    using test::withWireEnum;

    using Serial = meshtastic::ModuleConfig_SerialConfig;

    // echo and the console override stay unset, so read() has to report them as false. The
    // time-out of 3 matches none of the listed options, and the last test depends on that.
    Serial storedSerial()
    {
        Serial serial;
        serial.set_enabled(true);
        serial.set_baud(meshtastic::ModuleConfig_SerialConfig_Serial_Baud_BAUD_115200);
        serial.set_mode(meshtastic::ModuleConfig_SerialConfig_Serial_Mode_TEXTMSG);
        serial.set_timeout(3);
        serial.set_rxd(16);
        serial.set_txd(17);
        return serial;
    }

    TEST(SerialSectionTest, ReadAndApplyEveryField)
    {
        const QVariantMap values = SerialSection::read(storedSerial());
        // Unset fields appear in the map too, and enums arrive as plain qint64 numbers:
        // BAUD_115200 is 11, TEXTMSG is 3. Map equality also fails on an extra key, so a field
        // added to read() has to be added here.
        EXPECT_EQ(values,
            (QVariantMap { { u"enabled"_s, true }, { u"echo"_s, false }, { u"baud"_s, qint64(11) },
                { u"timeout"_s, qint64(3) }, { u"mode"_s, qint64(3) },
                { u"overrideConsoleSerialPort"_s, false }, { u"rxd"_s, qint64(16) },
                { u"txd"_s, qint64(17) } }));
        QVariantMap edited = values;
        edited.insert(u"baud"_s, qint64(7));
        edited.insert(u"mode"_s, qint64(10));
        edited.insert(u"echo"_s, true);
        edited.insert(u"txd"_s, qint64(5));
        const Serial written = SerialSection::apply(storedSerial(), edited);
        EXPECT_EQ(written.baud(), meshtastic::ModuleConfig_SerialConfig_Serial_Baud_BAUD_9600);
        EXPECT_EQ(written.mode(), meshtastic::ModuleConfig_SerialConfig_Serial_Mode_LOGTEXT);
        EXPECT_TRUE(written.echo());
        EXPECT_EQ(written.txd(), 5u);
        EXPECT_EQ(written.timeout(), 3u);
    }

    TEST(SerialSectionTest, UnknownSpeedAndModeAreShownAndKept)
    {
        const Serial stored
            = withWireEnum(withWireEnum(storedSerial(), Serial::kBaudFieldNumber, 16),
                Serial::kModeFieldNumber, 12);
        const QVariantMap values = SerialSection::read(stored);
        EXPECT_EQ(values.value(u"baud"_s), QVariant(qint64(16)));
        EXPECT_EQ(values.value(u"mode"_s), QVariant(qint64(12)));
        // A stored number that the options lack is appended after them, with its own digits as the
        // label, so last() finds it.
        EXPECT_EQ(choiceOf(SerialSection::fields(), u"baud"_s)->choices(values).last(),
            (ChoiceOption { u"16"_s, 16 }));
        EXPECT_EQ(choiceOf(SerialSection::fields(), u"mode"_s)->choices(values).last(),
            (ChoiceOption { u"12"_s, 12 }));

        // Saving keeps both numbers as the radio sent them.
        QVariantMap edited = values;
        edited.insert(u"echo"_s, true);
        const Serial written
            = proto::fromBuffer<Serial>(proto::toBuffer(SerialSection::apply(stored, edited)));
        EXPECT_EQ(proto::wireEnumNumber(written, Serial::kBaudFieldNumber), 16);
        EXPECT_EQ(proto::wireEnumNumber(written, Serial::kModeFieldNumber), 12);
        EXPECT_TRUE(written.echo());

        // A listed number chosen later replaces it.
        edited.insert(u"baud"_s, qint64(4));
        // The map still holds mode 12; baud alone moves from 16 to 4, and the new number has to
        // win over the stored one.
        const Serial chosen
            = proto::fromBuffer<Serial>(proto::toBuffer(SerialSection::apply(stored, edited)));
        EXPECT_EQ(proto::wireEnumNumber(chosen, Serial::kBaudFieldNumber), 4);
    }

    TEST(SerialSectionTest, OptionsAndLabelsOfValuesTheyLack)
    {
        EXPECT_EQ(choiceOf(SerialSection::fields(), u"baud"_s)->options().options.size(), 16);
        EXPECT_EQ(choiceOf(SerialSection::fields(), u"baud"_s)->options().options.at(15),
            (ChoiceOption { u"921600 Baud"_s, 15 }));
        const QVariantMap values = SerialSection::read(storedSerial());
        // A stored time-out of 3 seconds is offered after the listed ones and kept.
        const QList<ChoiceOption> timeouts
            = choiceOf(SerialSection::fields(), u"timeout"_s)->choices(values);
        // Eight listed time-outs plus the stored 3 make nine.
        EXPECT_EQ(timeouts.size(), 9);
        EXPECT_EQ(timeouts.last(), (ChoiceOption { u"3 с"_s, 3 }));
        EXPECT_EQ(SerialSection::apply(storedSerial(), values).timeout(), 3u);
        // A mode the options lack but the schema lists shows its name.
        const auto mode = choiceOf(SerialSection::fields(), u"mode"_s);
        EXPECT_EQ(mode->options().options.size(), 11);
        // labelOf() falls back in steps: 2 is no option but has a schema name, while 99 has
        // neither and shows as digits.
        EXPECT_EQ(mode->options().labelOf(2), u"PROTO"_s);
        EXPECT_EQ(mode->options().labelOf(99), u"99"_s);
    }

} // namespace
} // namespace korvane
