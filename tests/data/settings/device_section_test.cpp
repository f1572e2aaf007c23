/*
 * Checks how the device part of a node's configuration moves between its protobuf message and the
 * settings form. The usual path starts with a stored message, which read turns into a map of
 * values by key. That map goes to a field's choices or into a SettingsForm, and apply then writes
 * it onto a message whose fields are compared. Other tests question the field descriptions
 * directly for notes, confirmations and groups. Every test builds its own message from the same
 * small base, so the tests share no mutable state and can run in any order.
 */
#include "core/async/virtual_clock.h"
#include "core/common/utf8_text.h"
#include "data/settings/device_section.h"
#include "data/settings/section_value_error.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"
#include "support/zone_override.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Device = meshtastic::Config_DeviceConfig;
    using test::choiceOf;
    using test::labelsOf;
    using test::valuesOf;

    // Returns a fresh message by value, so a test may alter its copy freely. 10800 is the lowest
    // interval that read leaves as it is, which keeps that field steady in tests about other
    // fields. Whatever is not set here stays at its protobuf default.
    Device storedDevice()
    {
        Device device;
        device.set_role(meshtastic::Config_DeviceConfig_Role_CLIENT);
        device.set_node_info_broadcast_secs(10800);
        device.set_tzdef("MSK-3");
        device.set_button_gpio(12);
        return device;
    }

    // Role 3 has this text as its whole note, while role 4 has it after a note of its own.
    const QString deprecation = u"This role is deprecated. Select a Router-based role to keep "
                                u"this node on a supported configuration."_s;

    TEST(DeviceSectionTest, DeprecatedRolesReadAsTheirSuccessorOrAreShownWithTheirNote)
    {
        // The list is compared in order, and that order is not numeric. 3 and 4 are absent, which
        // leaves eleven offered roles.
        const auto role = choiceOf(DeviceSection::fields(), u"role"_s);
        EXPECT_EQ(valuesOf(role->options().options),
            (QList<qint64> { 0, 1, 8, 5, 9, 6, 7, 10, 2, 11, 12 }));

        struct Case {
            qint64 stored;
            qint64 read;
            const char16_t* shownAs; // the label of the read value among the choices
            qint64 written; // by an unchanged save
        };
        // Stored 3 reads as 1 and is saved as 1, so opening and saving the section moves the node
        // to the new role. Stored 4 has no such replacement: it reads as 4, is shown as Repeater
        // and is saved as 4. Roles 2 and 0 pass through untouched.
        const std::array cases {
            Case { 3, 1, u"Client Mute", 1 },
            Case { 4, 4, u"Repeater", 4 },
            Case { 2, 2, u"Router", 2 },
            Case { 0, 0, u"Client", 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            Device device = storedDevice();
            device.set_role(meshtastic::Config_DeviceConfig_Role(c.stored));
            const QVariantMap values = DeviceSection::read(device);
            EXPECT_EQ(values.value(u"role"_s), QVariant(c.read));
            // The field gets the whole value map and finds its own key in it, because the list
            // depends on the current value.
            const QList<ChoiceOption> choices = role->choices(values);
            const auto shown = std::find_if(choices.cbegin(), choices.cend(),
                [&](const ChoiceOption& option) { return option.value == c.read; });
            // This has to stop the test, since the next check dereferences the iterator.
            ASSERT_NE(shown, choices.cend());
            EXPECT_EQ(shown->label, QString::fromUtf16(c.shownAs));
            // The device still holds the original role here, so for the first case apply has to
            // overwrite 3 with 1.
            EXPECT_EQ(DeviceSection::apply(device, values).role(), c.written);
        }
        // Repeater is appended after the offered roles, never offered itself.
        const QList<ChoiceOption> withRepeater = role->choices({ { u"role"_s, qint64(4) } });
        // Eleven offered roles plus the appended one.
        EXPECT_EQ(withRepeater.size(), 12);
        EXPECT_EQ(withRepeater.last(), (ChoiceOption { u"Repeater"_s, 4 }));
        // Role 13 has no name, so its number serves as the label.
        EXPECT_EQ(
            role->choices({ { u"role"_s, qint64(13) } }).last(), (ChoiceOption { u"13"_s, 13 }));
    }

    TEST(DeviceSectionTest, RoleNotesAndConfirmations)
    {
        // Notes are compared character for character, including the double spaces between
        // sentences in the Router text.
        const auto role = choiceOf(DeviceSection::fields(), u"role"_s);
        const QString repeaterNote = u"Устаревшая инфраструктурная роль, создающая разрывы в "
                                     u"цепочке ретрансляции mesh-сети. Переключите эту ноду на "
                                     u"роль на основе Router (Router или Router Late)."_s;
        EXPECT_EQ(role->noteOf(4), repeaterNote + u"\n\n"_s + deprecation);
        EXPECT_EQ(role->noteOf(3), deprecation);
        EXPECT_EQ(role->noteOf(0),
            u"Приложение подключено или автономное устройство обмена сообщениями."_s);
        EXPECT_EQ(role->noteOf(2),
            u"Infrastructure node on a tower or mountain top only.  Not to be used for roofs or "
            u"mobile nodes.  Needs exceptional coverage. Visible in Nodes list."_s);
        EXPECT_EQ(role->noteOf(13), std::nullopt);
        // The range takes in 3 and 4, which are not offered but can still be stored, so each of
        // them needs a note too.
        for (qint64 value = 0; value <= 12; ++value) {
            SCOPED_TRACE(value);
            EXPECT_TRUE(role->noteOf(value).has_value());
        }

        const QString router = u"The Router roles are only for high vantage locations like "
                               u"mountaintops and towers with few nearby nodes, not for use in "
                               u"urban areas. Improper use will hurt your local mesh."_s;
        const QString clientBase = u"Switching to Client Base will clear this node's favorites. "
                                   u"Client Base should only favorite other nodes you control. "
                                   u"Improper use will hurt your local mesh."_s;
        // The form keeps role 0 throughout: confirmation is asked about a candidate value before
        // anything is set.
        SettingsForm form(DeviceSection::fields(), DeviceSection::read(storedDevice()));
        for (qint64 value = 0; value <= 13; ++value) {
            SCOPED_TRACE(value);
            // Roles 2 and 11 share the router warning and 12 has its own. The others, including
            // the unknown 13, expect an empty string, meaning there is nothing to confirm.
            const QString expected
                = value == 2 || value == 11 ? router : (value == 12 ? clientBase : QString());
            // Screens hand over numbers as doubles.
            EXPECT_EQ(form.confirmation(u"role"_s, double(value)), expected);
        }

        const auto mode = choiceOf(DeviceSection::fields(), u"rebroadcastMode"_s);
        EXPECT_EQ(labelsOf(mode->options().options),
            (QStringList { u"All"_s, u"All Skip Decoding"_s, u"Local Only"_s, u"Known Only"_s,
                u"None"_s, u"Core Portnums Only"_s }));
        EXPECT_EQ(mode->noteOf(5),
            u"Only rebroadcasts packets from the core portnums: NodeInfo, Text, Position, "
            u"Telemetry, and Routing."_s);
        // 5 is the last of the six modes, so 6 is the first number without a note.
        EXPECT_EQ(mode->noteOf(6), std::nullopt);
    }

    TEST(DeviceSectionTest, NodeInfoIntervalBelowTheFloorReadsAsTheFloor)
    {
        const auto interval = choiceOf(DeviceSection::fields(), u"nodeInfoBroadcastSecs"_s);
        struct Case {
            quint32 stored;
            qint64 read;
            const char16_t* label;
        };
        // The first three cases lie below 10800 and are raised to it, 10799 being the closest
        // miss. 14400 is above the floor and stays. 100000 is no offered choice, so it keeps its
        // value and gets a label made from the number of seconds.
        const std::array cases {
            Case { 0, 10800, u"3 часа" },
            Case { 900, 10800, u"3 часа" },
            Case { 10799, 10800, u"3 часа" },
            Case { 14400, 14400, u"4 часа" },
            Case { 2147483647, 2147483647, u"Никогда" },
            Case { 100000, 100000, u"100000 секунд" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            Device device = storedDevice();
            device.set_node_info_broadcast_secs(c.stored);
            const QVariantMap values = DeviceSection::read(device);
            EXPECT_EQ(values.value(u"nodeInfoBroadcastSecs"_s), QVariant(c.read));
            // Raised values need no extra entry because 10800 is itself among the eleven choices.
            // Only 100000 adds a twelfth.
            EXPECT_EQ(interval->choices(values).size(), c.read == 100000 ? 12 : 11);
            EXPECT_EQ(
                test::labelFor(interval->choices(values), c.read), QString::fromUtf16(c.label));
            // The message receives the value that was read, not the one stored: 900 becomes 10800
            // even when the user changed nothing.
            EXPECT_EQ(DeviceSection::apply(device, values).node_info_broadcast_secs(), c.read);
        }
    }

    TEST(DeviceSectionTest, LedSwitchIsTheInverseOfTheDisabledFlag)
    {
        // The flag is not set in the base message and so counts as false, which the form shows as
        // a switch that is on.
        Device device = storedDevice();
        EXPECT_EQ(DeviceSection::read(device).value(u"ledHeartbeat"_s), QVariant(true));
        device.set_led_heartbeat_disabled(true);
        EXPECT_EQ(DeviceSection::read(device).value(u"ledHeartbeat"_s), QVariant(false));

        SettingsForm form(DeviceSection::fields(), DeviceSection::read(storedDevice()));
        ASSERT_TRUE(form.set(u"ledHeartbeat"_s, false));
        const Device written = DeviceSection::apply(storedDevice(), form.values());
        // The flag has explicit presence in the message, so this check tells a written value from
        // a mere default.
        EXPECT_TRUE(written.has_led_heartbeat_disabled());
        EXPECT_TRUE(written.led_heartbeat_disabled());
        ASSERT_TRUE(form.set(u"ledHeartbeat"_s, true));
        EXPECT_FALSE(DeviceSection::apply(storedDevice(), form.values()).led_heartbeat_disabled());
    }

    // The machine's offset as POSIX writes it: the name shows the offset east of UTC, the number
    // after it the offset west.
    TEST(DeviceSectionTest, PhoneTimeZoneFollowsTheMachinesZone)
    {
        // Both moments are given in UTC, one on each side of a daylight saving change. St. John's
        // shows the difference: 3:30 west in January, 2:30 west in July.
        const QDateTime winter(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC);
        const QDateTime summer(QDate(2025, 7, 15), QTime(12, 0), Qt::UTC);
        struct Case {
            const char* zone;
            QDateTime at;
            const char16_t* expected;
        };
        // Kolkata is 5 hours 30 minutes east, which gives +0530 in the name and -5:30 after it.
        // The name pads hours to two digits and the number does not; minutes appear only when they
        // are not zero. A zero offset is written with a plus in the name and a minus after it.
        const std::array cases {
            Case { "Europe/Moscow", winter, u"<+03>-3" },
            Case { "America/Bogota", winter, u"<-05>5" },
            Case { "Asia/Kolkata", winter, u"<+0530>-5:30" },
            Case { "Asia/Kathmandu", winter, u"<+0545>-5:45" },
            Case { "America/St_Johns", winter, u"<-0330>3:30" },
            Case { "America/St_Johns", summer, u"<-0230>2:30" },
            Case { "UTC", winter, u"<+00>-0" },
            Case { "Pacific/Kiritimati", summer, u"<+14>-14" },
            Case { "Pacific/Marquesas", summer, u"<-0930>9:30" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.zone) + " " + c.at.toString(Qt::ISODate).toStdString());
            // The zone must be in place before phoneTz runs, because only the clock is passed as
            // an argument.
            const test::ZoneOverride zone(c.zone);
            const VirtualClock clock(c.at);
            const QString tz = DeviceSection::phoneTz(clock);
            EXPECT_EQ(tz, QString::fromUtf16(c.expected));

            // The one-tap setting goes into the form unchanged.
            SettingsForm form(DeviceSection::fields(), DeviceSection::read(storedDevice()));
            ASSERT_TRUE(form.set(u"tzdef"_s, tz));
            EXPECT_EQ(
                DeviceSection::apply(storedDevice(), form.values()).tzdef(), tz.toStdString());
        }
        // The argument is in seconds east of UTC. For -1800 the whole hours are 0 and carry no
        // sign, so the minus has to come from the full offset.
        EXPECT_EQ(DeviceSection::posixZone(-30 * 60), u"<-0030>0:30"_s);
        // The 59 seconds beyond three hours are dropped, not rounded up to a minute.
        EXPECT_EQ(DeviceSection::posixZone(3 * 3600 + 59), u"<+03>-3"_s);
    }

    TEST(DeviceSectionTest, OversizedInputIsTrimmedOrClamped)
    {
        // One form serves the whole test, so the values set last are the ones written at the end.
        // set returns true even when it shortens or clamps its input.
        SettingsForm form(DeviceSection::fields(), DeviceSection::read(storedDevice()));
        // 62 bytes and a two-byte letter: the letter would end at byte 64 and is dropped whole.
        const QString ascii = QString(62, u'A');
        ASSERT_TRUE(form.set(u"tzdef"_s, ascii + u"Ж"_s));
        EXPECT_EQ(form.value(u"tzdef"_s), QVariant(ascii));
        // 60 bytes and a four-byte emoji: dropped whole, never cut.
        ASSERT_TRUE(form.set(u"tzdef"_s, QString(60, u'B') + u"😀"_s));
        EXPECT_EQ(form.value(u"tzdef"_s), QVariant(QString(60, u'B')));
        // 61 bytes plus a two-byte letter make exactly 63, the longest text that fits, so the
        // letter is kept. The length is counted in UTF-8 bytes, not characters.
        ASSERT_TRUE(form.set(u"tzdef"_s, QString(61, u'C') + u"Ж"_s));
        EXPECT_EQ(utf8::length(form.value(u"tzdef"_s).toString()), 63);

        struct Case {
            double input;
            qint64 stored;
        };
        // 300 is lowered to 255 and -3 is raised to 0. 17 must stay last, as the written message
        // is checked for it below.
        for (const Case& c : { Case { 300, 255 }, Case { -3, 0 }, Case { 17, 17 } }) {
            SCOPED_TRACE(c.input);
            for (const QString& key : { u"buttonGpio"_s, u"buzzerGpio"_s }) {
                ASSERT_TRUE(form.set(key, c.input));
                EXPECT_EQ(form.value(key), QVariant(c.stored));
            }
        }
        const Device written = DeviceSection::apply(storedDevice(), form.values());
        EXPECT_EQ(written.button_gpio(), 17u);
        // This is the text of 61 letters C and one Ж from above, carried into the message whole.
        EXPECT_EQ(written.tzdef().size(), 63u);
    }

    TEST(DeviceSectionTest, RoundTripKeepsWhatTheFormDoesNotEdit)
    {
        Device stored = storedDevice();
        stored.set_serial_enabled(true);
        stored.set_is_managed(true);
        stored.set_buzzer_mode(meshtastic::Config_DeviceConfig_BuzzerMode_SYSTEM_ONLY);
        stored = test::withNewerField(stored);
        // Taken after the last change to the message, so that comparing bytes later covers its
        // whole content, not just fields with a getter in this test.
        const QByteArray before = proto::toBuffer(stored);

        QVariantMap values = DeviceSection::read(stored);
        // QVariantMap sorts its keys, hence the alphabetical order. The serial, managed and buzzer
        // mode settings are absent, so apply can only take them from the stored message.
        EXPECT_EQ(values.keys(),
            (QStringList { u"buttonGpio"_s, u"buzzerGpio"_s, u"disableTripleClick"_s,
                u"doubleTapAsButtonPress"_s, u"ledHeartbeat"_s, u"nodeInfoBroadcastSecs"_s,
                u"rebroadcastMode"_s, u"role"_s, u"tzdef"_s }));
        EXPECT_EQ(values.value(u"tzdef"_s), QVariant(u"MSK-3"_s));
        // These values go straight into the map, without the form's checks in between.
        values.insert(u"rebroadcastMode"_s, qint64(3));
        values.insert(u"disableTripleClick"_s, true);

        const Device edited = DeviceSection::apply(stored, values);
        EXPECT_EQ(proto::toBuffer(stored), before) << "stored was changed";
        EXPECT_EQ(
            edited.rebroadcast_mode(), meshtastic::Config_DeviceConfig_RebroadcastMode_KNOWN_ONLY);
        EXPECT_TRUE(edited.disable_triple_click());
        EXPECT_TRUE(edited.serial_enabled());
        EXPECT_TRUE(edited.is_managed());
        EXPECT_EQ(edited.buzzer_mode(), meshtastic::Config_DeviceConfig_BuzzerMode_SYSTEM_ONLY);
        EXPECT_TRUE(test::keepsNewerField(edited));
        // Maps are compared here instead of bytes, because an unchanged save may normalise a
        // stored value, as it does for role 3.
        EXPECT_EQ(DeviceSection::read(DeviceSection::apply(stored, DeviceSection::read(stored))),
            DeviceSection::read(stored));

        // A role of a newer firmware is shown by its number and refused by apply.
        values.insert(u"role"_s, qint64(13));
        // The same map was accepted above, so the role is the only possible cause of the
        // exception.
        EXPECT_THROW(DeviceSection::apply(stored, values), SectionValueError);
    }

    TEST(DeviceSectionTest, FieldsInTheirGroups)
    {
        SettingsForm form(DeviceSection::fields(), DeviceSection::read(storedDevice()));
        QStringList groups;
        QList<QStringList> keys;
        // Titles and keys are collected in one pass, so equal positions in both lists belong to
        // the same group. A group without a title would show up as an empty string.
        for (const auto& group : form.groups()) {
            groups << group.title.value_or(QString());
            keys << test::keysOf(group.fields);
        }
        EXPECT_EQ(
            groups, (QStringList { u"Параметры"_s, u"Оборудование"_s, u"Отладка"_s, u"GPIO"_s }));
        EXPECT_EQ(keys,
            (QList<QStringList> {
                { u"role"_s, u"rebroadcastMode"_s, u"nodeInfoBroadcastSecs"_s },
                { u"doubleTapAsButtonPress"_s, u"disableTripleClick"_s, u"ledHeartbeat"_s },
                { u"tzdef"_s },
                { u"buttonGpio"_s, u"buzzerGpio"_s },
            }));
    }

} // namespace
} // namespace korvane
