/*
 * Checks how channels are shared as a ChannelSet and how such a set is planned onto a radio.
 * share() picks enabled rows and adds the LoRa settings if there are any. plan() either replaces
 * everything, filling all eight slots and merging LoRa settings, or adds channels to free slots
 * and leaves LoRa alone. It returns a plan of messages, or an error with nothing to send.
 * radioRows() and linkOf() build the two sides, with keys that show where a channel came from.
 */
#include "data/database/channels_table.h"
#include "data/settings/channel_edit.h"
#include "data/settings/channel_import.h"

#include "core/proto/message_codec.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // One row of a radio as the tests write it; role 0 is disabled, 1 primary and 2 secondary.
    struct Slot {
        qint64 index;
        qint64 role;
        const char16_t* name;
    };

    // Keeps the rows in the order given, so a test can pass them unsorted. The key is the slot
    // index repeated 16 times, the same in the row and in its settings message, so a key in a
    // result leads back to its slot.
    QList<MeshChannel> radioRows(std::initializer_list<Slot> layout)
    {
        QList<MeshChannel> rows;
        for (const Slot& slot : layout) {
            meshtastic::ChannelSettings settings;
            settings.set_name(QString::fromUtf16(slot.name).toStdString());
            settings.set_psk(std::string(16, char(slot.index)));
            rows.append(MeshChannel(MeshChannel::Fields { .index = slot.index,
                .name = QString::fromUtf16(slot.name),
                .role = slot.role,
                .psk = QByteArray(16, char(slot.index)),
                .settings = proto::toBuffer(settings) }));
        }
        return rows;
    }

    // The key is the first letter of the name repeated 32 times, or the digit 0 for an unnamed
    // channel. The power of 30 and the refused MQTT consent are there to be told apart from the
    // radio's own values.
    meshtastic::ChannelSet linkOf(std::initializer_list<const char*> names, bool withLora = true)
    {
        meshtastic::ChannelSet set;
        for (const char* name : names) {
            meshtastic::ChannelSettings* settings = set.add_settings();
            settings->set_name(name);
            settings->set_psk(std::string(32, name[0] ? name[0] : '0'));
        }
        if (withLora) {
            set.mutable_lora_config()->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
            set.mutable_lora_config()->set_tx_power(30);
            set.mutable_lora_config()->set_config_ok_to_mqtt(false);
        }
        return set;
    }

    TEST(ChannelImportTest, SharedSetHoldsTheSelectedEnabledChannelsByIndex)
    {
        QList<MeshChannel> rows
            = radioRows({ { 3, 2, u"Three" }, { 0, 1, u"" }, { 2, 0, u"Off" }, { 1, 2, u"One" } });
        // A row from before settings were stored: its name and key make the settings.
        rows.append(MeshChannel(MeshChannel::Fields {
            .index = 5, .name = u"Old"_s, .role = 2, .psk = QByteArray(1, 1) }));
        meshtastic::Config_LoRaConfig lora;
        lora.set_hop_limit(5);

        // Of the selected slots, 2 is disabled and is left out, while 1 is enabled but not
        // selected. The result follows the slot index 0, 3, 5, not the order of the rows or of the
        // selection.
        const meshtastic::ChannelSet set = ChannelImport::share(rows, { 5, 3, 2, 0 }, lora);
        ASSERT_EQ(set.settings_size(), 3);
        EXPECT_EQ(set.settings(0).name(), "");
        EXPECT_EQ(set.settings(0).psk(), std::string(16, '\0'));
        EXPECT_EQ(set.settings(1).name(), "Three");
        EXPECT_EQ(set.settings(2).name(), "Old");
        EXPECT_EQ(set.settings(2).psk(), std::string(1, '\x01'));
        EXPECT_EQ(set.lora_config().hop_limit(), 5u);

        // Without known LoRa settings the field is left out; an empty one would look like real
        // settings to whoever opens the link.
        EXPECT_FALSE(ChannelImport::share(rows, { 1 }, std::nullopt).has_lora_config());
        EXPECT_EQ(ChannelImport::share(rows, {}, lora).settings_size(), 0);
    }

    TEST(ChannelImportTest, PlansThatCannotBeImportedSayWhy)
    {
        struct Case {
            const char* what;
            meshtastic::ChannelSet set;
            QList<MeshChannel> rows;
            bool add;
            QString error;
            qint64 count;
        };
        const QList<MeshChannel> full = radioRows({ { 0, 1, u"" }, { 1, 2, u"B" }, { 2, 2, u"C" },
            { 3, 2, u"D" }, { 4, 2, u"E" }, { 5, 2, u"F" }, { 6, 2, u"G" }, { 7, 2, u"H" } });
        // Six enabled channels, a disabled slot 6 and no row for slot 7, which makes two free
        // slots.
        const QList<MeshChannel> six = radioRows({ { 0, 1, u"" }, { 1, 2, u"B" }, { 2, 2, u"C" },
            { 3, 2, u"D" }, { 4, 2, u"E" }, { 5, 2, u"F" }, { 6, 0, u"Off" } });
        // The count stays 0 for errors in the link itself or clashing names. When slots run out it
        // is the total that would have been needed: 8 + 1, 6 + 3 and 0 + 9 all give 9. An empty
        // radio offers seven slots for adding, as slot 0 is kept for the primary. For "X", "C",
        // "B" the clash reported is C, the first in link order, although B comes first on the
        // radio. Unnamed channels count as sharing one name.
        const std::array cases {
            Case { "no channels", linkOf({}), {}, false, u"В ссылке нет каналов"_s, 0 },
            Case { "no channels, add", linkOf({}), {}, true, u"В ссылке нет каналов"_s, 0 },
            Case { "two unnamed channels", linkOf({ "", "" }), {}, false,
                u"Имена каналов в ссылке повторяются"_s, 0 },
            Case { "a name twice, add", linkOf({ "A", "B", "A" }), {}, true,
                u"Имена каналов в ссылке повторяются"_s, 0 },
            Case { "nine channels", linkOf({ "1", "2", "3", "4", "5", "6", "7", "8", "9" }), {},
                false, u"В ссылке больше 8 каналов"_s, 0 },
            Case { "no LoRa settings", linkOf({ "A" }, false), {}, false,
                u"В ссылке нет настроек LoRa — каналы можно только добавить"_s, 0 },
            Case { "a name the radio has", linkOf({ "X", "C", "B" }), six, true,
                u"На ноде уже есть канал «C»"_s, 0 },
            Case { "unnamed like the primary", linkOf({ "X", "" }), six, true,
                u"На ноде уже есть канал «по умолчанию»"_s, 0 },
            Case { "no free slot", linkOf({ "X" }), full, true,
                u"Не хватает свободных слотов: нужно 1, свободно 0"_s, 9 },
            Case { "fewer free layout than channels", linkOf({ "X", "Y", "Z" }), six, true,
                u"Не хватает свободных слотов: нужно 3, свободно 2"_s, 9 },
            Case { "nine channels, add", linkOf({ "1", "2", "3", "4", "5", "6", "7", "8", "9" }),
                {}, true, u"Не хватает свободных слотов: нужно 9, свободно 7"_s, 9 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const ChannelImportPlan plan = ChannelImport::plan(c.set, c.rows, std::nullopt, c.add);
            EXPECT_EQ(plan.error, c.error);
            EXPECT_EQ(plan.count, c.count);
            // A refused plan carries neither channels nor LoRa settings, so a caller cannot send
            // part of it.
            EXPECT_TRUE(plan.channels.isEmpty());
            EXPECT_FALSE(plan.lora.has_value());
        }
    }

    TEST(ChannelImportTest, ReplacePlanFillsAllEightSlotsAndKeepsTheRadiosPowerAndConsent)
    {
        // The names hold a blank and more than eleven bytes on purpose: an import must not apply
        // the trimming that the channel form does.
        meshtastic::ChannelSet set = linkOf({ "My Chan", "Ops", "A name longer than eleven" });
        set.mutable_settings(1)->mutable_module_settings()->set_position_precision(13);
        meshtastic::Config_LoRaConfig current;
        current.set_tx_power(10);
        current.set_config_ok_to_mqtt(true);
        current.set_region(meshtastic::Config_LoRaConfig_RegionCode_US);

        // The radio already has a channel named "Ops". That is no clash when replacing, because
        // all of its slots are overwritten.
        const ChannelImportPlan plan
            = ChannelImport::plan(set, radioRows({ { 0, 1, u"Ops" } }), current, false);
        EXPECT_EQ(plan.error, std::nullopt);
        EXPECT_EQ(plan.count, 3);
        ASSERT_EQ(plan.channels.size(), 8);
        // The first channel of the link becomes primary and the next two secondary. Slots 3 to 7
        // are sent as disabled without settings, so old channels there do not remain active.
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const meshtastic::Channel& channel = plan.channels.at(i);
            EXPECT_EQ(channel.index(), i);
            // The role must be present even for a disabled slot, whose role number is 0.
            EXPECT_TRUE(channel.has_role());
            if (i < 3) {
                EXPECT_EQ(channel.role(),
                    i == 0 ? meshtastic::Channel_Role_PRIMARY : meshtastic::Channel_Role_SECONDARY);
                // Names go to the radio as the link gives them.
                EXPECT_EQ(channel.settings().name(), set.settings(i).name());
                EXPECT_EQ(channel.settings().psk(), set.settings(i).psk());
                EXPECT_TRUE(channel.settings().has_module_settings());
            } else {
                EXPECT_EQ(channel.role(), meshtastic::Channel_Role_DISABLED);
                EXPECT_FALSE(channel.has_settings());
            }
        }
        // The module settings are present, but a precision the link does not give stays unset and
        // is not turned into 0.
        EXPECT_FALSE(plan.channels.at(0).settings().module_settings().has_position_precision());
        EXPECT_EQ(plan.channels.at(1).settings().module_settings().position_precision(), 13u);

        ASSERT_TRUE(plan.lora.has_value());
        // The region comes from the link, while power and MQTT consent come from the radio: 10
        // instead of 30, and true instead of false.
        EXPECT_EQ(plan.lora->region(), meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        EXPECT_EQ(plan.lora->tx_power(), 10);
        EXPECT_TRUE(plan.lora->config_ok_to_mqtt());

        // Unknown radio settings: the link's values stand. A radio without a power of its own
        // keeps having none.
        EXPECT_EQ(ChannelImport::plan(set, {}, std::nullopt, false).lora->tx_power(), 30);
        // Empty settings differ from unknown ones: here the radio is known to have no power or
        // consent set, so the link's 30 and false are dropped.
        const ChannelImportPlan bare
            = ChannelImport::plan(set, {}, meshtastic::Config_LoRaConfig(), false);
        EXPECT_FALSE(bare.lora->has_tx_power());
        EXPECT_FALSE(bare.lora->has_config_ok_to_mqtt());
    }

    TEST(ChannelImportTest, AddPlanUsesTheFreeSlotsAndLeavesLoraAlone)
    {
        meshtastic::ChannelSet set = linkOf({ "New", "Other" });
        set.mutable_settings(1)->mutable_module_settings()->set_position_precision(16);
        // A disabled slot counts as free, and its name is no clash.
        const QList<MeshChannel> rows
            = radioRows({ { 0, 1, u"" }, { 2, 2, u"Two" }, { 1, 2, u"One" }, { 3, 0, u"New" } });

        const ChannelImportPlan plan = ChannelImport::plan(set, rows, std::nullopt, true);
        EXPECT_EQ(plan.error, std::nullopt);
        // Three enabled channels plus two new ones. Slot 3 is reused and slot 4 has no row yet, so
        // the new channels go to 3 and 4 in link order.
        EXPECT_EQ(plan.count, 5);
        EXPECT_FALSE(plan.lora.has_value());
        ASSERT_EQ(plan.channels.size(), 2);
        EXPECT_EQ(plan.channels.at(0).index(), 3);
        EXPECT_EQ(plan.channels.at(1).index(), 4);
        for (const meshtastic::Channel& channel : plan.channels)
            EXPECT_EQ(channel.role(), meshtastic::Channel_Role_SECONDARY);
        EXPECT_EQ(plan.channels.at(0).settings().name(), "New");
        // Adding writes an explicit 0 where the link gives no precision, unlike replacing, which
        // leaves it unset. A precision the link does give, 16 here, is kept.
        EXPECT_TRUE(plan.channels.at(0).settings().module_settings().has_position_precision());
        EXPECT_EQ(plan.channels.at(0).settings().module_settings().position_precision(), 0u);
        EXPECT_EQ(plan.channels.at(1).settings().module_settings().position_precision(), 16u);
    }

} // namespace
} // namespace korvane
