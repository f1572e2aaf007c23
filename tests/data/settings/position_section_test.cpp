/*
 * Tests the position settings, whose flags are one bit mask in the message but separate switches
 * in the form. Read splits the mask into one value per known bit, and apply puts the bits back
 * over the stored message, keeping those it has no switch for. Field visibility is computed from
 * the current values and affects display alone: hidden values are still saved. Other tests fix the
 * choice lists, the field order and help texts, and the limits on pin numbers.
 */
#include "data/settings/position_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Position = meshtastic::Config_PositionConfig;
    using test::choiceOf;
    using test::fieldOf;

    // Smart broadcast and GPS start switched on, so the fields that depend on them are visible
    // until a test changes those values.
    Position storedPosition()
    {
        Position position;
        position.set_position_broadcast_secs(3600);
        position.set_position_broadcast_smart_enabled(true);
        position.set_broadcast_smart_minimum_interval_secs(60);
        position.set_broadcast_smart_minimum_distance(100);
        position.set_gps_mode(meshtastic::Config_PositionConfig_GpsMode_ENABLED);
        position.set_gps_update_interval(120);
        position.set_position_flags(811);
        return position;
    }

    // The order is that of the switches in the form, not numeric order, and the field order test
    // builds its expected keys from it. The ten bits add up to 1023.
    const QList<quint32> allBits { 1, 2, 4, 32, 64, 128, 512, 256, 8, 16 };

    TEST(PositionSectionTest, FlagsReadAsOneSwitchPerBitAndUnknownBitsSurvive)
    {
        // 811 = 1 + 2 + 8 + 32 + 256 + 512.
        const QList<quint32> set811 { 1, 2, 8, 32, 256, 512 };
        const QVariantMap values = PositionSection::read(storedPosition());
        for (const quint32 bit : allBits) {
            SCOPED_TRACE(bit);
            EXPECT_EQ(values.value(PositionSection::flagKey(bit)), QVariant(set811.contains(bit)));
        }
        EXPECT_EQ(PositionSection::flagKey(256), u"flag256"_s);

        struct Case {
            const char* name;
            quint32 stored;
            QList<std::pair<quint32, bool>> edits;
            quint32 written;
        };
        // In the case with edits, 811 loses 1 and 512 and gains 4, giving 302. Bits 1024 and 31
        // have no switch and must stay on beside it. Bit 31 also shows that the mask is handled as
        // unsigned over its full width.
        const std::array cases {
            Case { "unchanged", 811, {}, 811 },
            Case { "bit 1024 kept through an unchanged save", 811 | 1024, {}, 811 | 1024 },
            Case { "bit 1024 kept while known bits change", 811 | 1024 | (1u << 31),
                { { 1, false }, { 4, true }, { 512, false } },
                (811 | 1024 | (1u << 31) | 4) & ~(1u | 512u) },
            Case { "nothing set stays nothing", 0, {}, 0 },
            Case { "all on over nothing", 0,
                { { 1, true }, { 2, true }, { 4, true }, { 8, true }, { 16, true }, { 32, true },
                    { 64, true }, { 128, true }, { 256, true }, { 512, true } },
                1023 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Position stored = storedPosition();
            stored.set_position_flags(c.stored);
            // Edits go through a form, so this also confirms that each flag key exists as a field
            // and accepts a bool.
            SettingsForm form(PositionSection::fields(), PositionSection::read(stored));
            for (const auto& [bit, on] : c.edits)
                ASSERT_TRUE(form.set(PositionSection::flagKey(bit), on));
            // The stored message is the only source of the unknown bits, since the map has no
            // entry for them.
            EXPECT_EQ(PositionSection::apply(stored, form.values()).position_flags(), c.written);
        }
    }

    TEST(PositionSectionTest, VisibilityFollowsParentsSmartModeAndGps)
    {
        const FieldList fields = PositionSection::fields();
        // One map is changed step by step from here on, so each block starts with the values the
        // previous one left.
        QVariantMap values = PositionSection::read(storedPosition());
        for (const quint32 bit : allBits)
            values.insert(PositionSection::flagKey(bit), false);

        // Children of an unset parent are hidden; their values still travel as the map holds them.
        values.insert(PositionSection::flagKey(2), true);
        for (const quint32 child : { 2u, 4u, 16u })
            EXPECT_FALSE(fieldOf(fields, PositionSection::flagKey(child))->visible(values));
        EXPECT_EQ(PositionSection::apply(storedPosition(), values).position_flags(), 2u);
        // Bits 1 and 8 are the parents. With both on, the three children 2, 4 and 16 appear.
        values.insert(PositionSection::flagKey(1), true);
        values.insert(PositionSection::flagKey(8), true);
        for (const quint32 child : { 2u, 4u, 16u })
            EXPECT_TRUE(fieldOf(fields, PositionSection::flagKey(child))->visible(values));

        const QStringList gpsOnly { u"gpsUpdateInterval"_s, u"rxGpio"_s, u"txGpio"_s,
            u"gpsEnGpio"_s };
        // Mode 1 is enabled, 0 is disabled and 2 is not present. The interval and the pins show
        // for mode 1 alone.
        for (const qint64 mode : { 0, 1, 2 }) {
            SCOPED_TRACE(mode);
            values.insert(u"gpsMode"_s, mode);
            for (const QString& key : gpsOnly)
                EXPECT_EQ(fieldOf(fields, key)->visible(values), mode == 1) << key.toStdString();
        }
        for (const bool smart : { false, true }) {
            values.insert(u"positionBroadcastSmartEnabled"_s, smart);
            for (const QString& key :
                { u"broadcastSmartMinimumIntervalSecs"_s, u"broadcastSmartMinimumDistance"_s })
                EXPECT_EQ(fieldOf(fields, key)->visible(values), smart) << key.toStdString();
        }
    }

    // Options is the fixed list, while choices also takes the current value into account and
    // appends it when it is not listed. A value set elsewhere can then be shown without being
    // replaced.
    TEST(PositionSectionTest, DistanceAndIntervalChoices)
    {
        const FieldList fields = PositionSection::fields();
        const auto distance = choiceOf(fields, u"broadcastSmartMinimumDistance"_s);
        const QList<ChoiceOption> offered = distance->options().options;
        // From 10 to 150 metres in steps of five gives (150 - 10) / 5 + 1 = 29 entries. So 12 is
        // added at the end with a label of its own, while 15 is already there and leaves the count
        // at 29.
        EXPECT_EQ(offered.size(), 29);
        EXPECT_EQ(offered.first(), (ChoiceOption { u"10 м"_s, 10 }));
        EXPECT_EQ(offered.last(), (ChoiceOption { u"150 м"_s, 150 }));
        EXPECT_EQ(distance->choices({ { u"broadcastSmartMinimumDistance"_s, qint64(12) } }).last(),
            (ChoiceOption { u"12 м"_s, 12 }));
        EXPECT_EQ(
            distance->choices({ { u"broadcastSmartMinimumDistance"_s, qint64(15) } }).size(), 29);

        const auto broadcast = choiceOf(fields, u"positionBroadcastSecs"_s);
        EXPECT_EQ(broadcast->options().options.size(), 13);
        EXPECT_EQ(broadcast->options().options.first(), (ChoiceOption { u"1 час"_s, 3600 }));
        // "Never" has no special form in the message: it is the largest signed 32-bit number, sent
        // as an ordinary interval in seconds.
        EXPECT_EQ(broadcast->options().options.last(), (ChoiceOption { u"Никогда"_s, 2147483647 }));
        // 900 seconds is not offered for this field, so it is appended with a label made from its
        // duration.
        EXPECT_EQ(broadcast->choices({ { u"positionBroadcastSecs"_s, qint64(900) } }).last(),
            (ChoiceOption { u"15 минут"_s, 900 }));
        EXPECT_EQ(test::valuesOf(
                      choiceOf(fields, u"broadcastSmartMinimumIntervalSecs"_s)->options().options),
            (QList<qint64> { 15, 30, 45, 60, 300, 600, 900, 1800, 3600 }));
        EXPECT_EQ(choiceOf(fields, u"gpsUpdateInterval"_s)->options().options.size(), 12);
        EXPECT_EQ(test::labelsOf(choiceOf(fields, u"gpsMode"_s)->options().options),
            (QStringList { u"Disabled"_s, u"Enabled"_s, u"Not Present"_s }));
    }

    // Field order is part of what the user sees, so a new field has to be added here at its exact
    // place.
    TEST(PositionSectionTest, FieldOrderGroupsAndHelp)
    {
        const FieldList fields = PositionSection::fields();
        QStringList expected { u"positionBroadcastSecs"_s, u"positionBroadcastSmartEnabled"_s,
            u"broadcastSmartMinimumIntervalSecs"_s, u"broadcastSmartMinimumDistance"_s,
            u"gpsMode"_s, u"gpsUpdateInterval"_s };
        for (const quint32 bit : allBits)
            expected << PositionSection::flagKey(bit);
        expected << u"rxGpio"_s << u"txGpio"_s << u"gpsEnGpio"_s;
        EXPECT_EQ(test::keysOf(fields), expected);
        // The first flag's help carries the introduction to the whole group, followed by a line
        // break and its own text. The second flag has no help, so the introduction is not
        // repeated.
        EXPECT_EQ(fieldOf(fields, u"flag1"_s)->help(),
            u"Необязательные поля в сообщении о местоположении. Чем больше полей включено, тем "
            u"больше сообщение, а значит больше время передачи и риск потери пакетов.\nInclude an "
            u"altitude value in position reports, when one is available."_s);
        EXPECT_EQ(fieldOf(fields, u"flag2"_s)->help(), std::nullopt);
        EXPECT_EQ(fieldOf(fields, u"flag16"_s)->help(),
            u"If DOP is set, send separate HDOP and VDOP values instead of PDOP."_s);
        EXPECT_EQ(fieldOf(fields, u"flag512"_s)->group(), u"Флаги позиции"_s);
        EXPECT_EQ(fieldOf(fields, u"gpsEnGpio"_s)->group(), u"Расширенное устройство GPS"_s);
        EXPECT_EQ(fieldOf(fields, u"gpsMode"_s)->group(), u"Устройство GPS"_s);
    }

    // Fixed position, the older GPS switch and the attempt time have no field in the form. They
    // survive because apply starts from the stored message and not from an empty one.
    TEST(PositionSectionTest, RoundTripKeepsWhatTheFormDoesNotEditAndClampsPins)
    {
        Position stored = storedPosition();
        stored.set_fixed_position(true);
        stored.set_gps_enabled(true);
        stored.set_gps_attempt_time(45);
        stored.set_rx_gpio(34);
        stored = test::withNewerField(stored);
        // Taken before any edit, so that the comparison after apply can show that the message
        // passed in was left as it was.
        const QByteArray before = proto::toBuffer(stored);

        SettingsForm form(PositionSection::fields(), PositionSection::read(stored));
        // The count matches the fields: six general ones, ten flags and three pins.
        EXPECT_EQ(form.values().size(), 19);
        // Pins are limited to 0 through 255. Set still succeeds for a number outside the range, so
        // 300 becomes 255 and -1 becomes 0.
        ASSERT_TRUE(form.set(u"rxGpio"_s, 300.0));
        ASSERT_TRUE(form.set(u"txGpio"_s, -1.0));
        ASSERT_TRUE(form.set(u"gpsMode"_s, 2.0));
        EXPECT_EQ(form.value(u"rxGpio"_s), QVariant(qint64(255)));
        EXPECT_EQ(form.value(u"txGpio"_s), QVariant(qint64(0)));

        const Position edited = PositionSection::apply(stored, form.values());
        EXPECT_EQ(proto::toBuffer(stored), before) << "stored was changed";
        EXPECT_EQ(edited.rx_gpio(), 255u);
        // A pin of 0 has to be written as a present field. Presence is checked separately because
        // tx_gpio() also returns 0 when the field is absent.
        EXPECT_TRUE(edited.has_tx_gpio());
        EXPECT_EQ(edited.tx_gpio(), 0u);
        EXPECT_EQ(edited.gps_mode(), meshtastic::Config_PositionConfig_GpsMode_NOT_PRESENT);
        EXPECT_TRUE(edited.fixed_position());
        EXPECT_TRUE(edited.gps_enabled());
        EXPECT_EQ(edited.gps_attempt_time(), 45u);
        EXPECT_EQ(edited.position_flags(), 811u);
        EXPECT_TRUE(test::keepsNewerField(edited));
        // A save without edits must read back as the same values. The comparison is between value
        // maps and not bytes, so it covers what the form can show.
        EXPECT_EQ(
            PositionSection::read(PositionSection::apply(stored, PositionSection::read(stored))),
            PositionSection::read(stored));
    }

} // namespace
} // namespace korvane
