/*
 * Runs the channel editor's save and the channel import against a scripted radio and a real
 * database, checking that the database changes only once the radio has acknowledged everything. A
 * test usually stores an earlier state, connects, scripts the radio's answers, starts the write,
 * and then compares the admin messages received and the rows stored. The fixture's helpers turn
 * both sides into lists of short strings, so order and content are checked together. Messages
 * accumulate over a test, so loops remember where each case began.
 */
#include "admin_fixture.h"

#include "data/database/channels_table.h"
#include "data/settings/channel_edit.h"
#include "data/settings/channel_import.h"
#include "data/settings/channel_link.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using PA = FakeRadio::PacketAnswer;

    // The channel editor's save and the channel import against the fake radio and a real node
    // database.
    class ChannelWritesTest : public test::AdminFixture {
    protected:
        // What the node database holds of channels and cached configuration, row by row.
        QStringList stored()
        {
            // Channels come first, by index, then configuration blobs by key, so tests can address
            // rows by position. The update time is included, so a blob rewritten with the same
            // data but a new time would still show as a change. A cleared channel with index 3
            // reads "3||0||".
            return rows(u"SELECT printf('%d|%s|%d|%s|%s', \"index\", name, role, hex(psk), "
                        u"hex(settings)) FROM channels ORDER BY \"index\""_s)
                + rows(u"SELECT key || '|' || hex(data) || '|' || updated FROM config_blobs "
                       u"ORDER BY key"_s);
        }

        // The admin messages from `first` on, in words.
        QStringList sentFrom(qsizetype first) const
        {
            QStringList out;
            for (const meshtastic::AdminMessage& message : adminReceived().mid(first)) {
                if (message.has_begin_edit_settings())
                    out << u"begin"_s;
                else if (message.has_commit_edit_settings())
                    out << u"commit"_s;
                else if (message.has_set_channel())
                    out << u"channel %1 role %2 %3"_s.arg(message.set_channel().index())
                               .arg(message.set_channel().role())
                               .arg(
                                   QString::fromStdString(message.set_channel().settings().name()));
                else if (message.has_set_config() && message.set_config().has_lora())
                    out << u"lora power %1"_s.arg(message.set_config().lora().tx_power());
                else
                    out << u"other"_s;
            }
            return out;
        }

        // Two channels the radio reported earlier and its LoRa settings.
        void storeEarlierState()
        {
            // Leaves three rows: channels 0 and 1 and one configuration blob. The occupied indexes
            // matter to the adding import, which has to start at 2.
            meshtastic::Channel primary;
            primary.set_index(0);
            primary.set_role(meshtastic::Channel_Role_PRIMARY);
            primary.mutable_settings()->set_psk(std::string(1, '\x01'));
            meshtastic::Channel ops;
            ops.set_index(1);
            ops.set_role(meshtastic::Channel_Role_SECONDARY);
            ops.mutable_settings()->set_name("Ops");
            ops.mutable_settings()->set_psk(std::string(16, '\x05'));
            test::await(db->upsertChannel(primary));
            test::await(db->upsertChannel(ops));
            // The blob holds a whole Config message with its LoRa part set, not the LoRa part
            // alone; later comparisons serialize the same outer type.
            test::await(db->storeConfigBlob(u"config.lora"_s, proto::toBuffer(radioLora())));
        }

        // Region and power differ from those in linkSet, so a test can tell which side each value
        // of a merged configuration came from.
        static meshtastic::Config radioLora()
        {
            meshtastic::Config config;
            config.mutable_lora()->set_region(meshtastic::Config_LoRaConfig_RegionCode_RU);
            config.mutable_lora()->set_tx_power(7);
            config.mutable_lora()->set_config_ok_to_mqtt(true);
            return config;
        }

        static meshtastic::ChannelSet linkSet()
        {
            meshtastic::ChannelSet set;
            for (const char* name : { "Alpha", "Beta Two", "Gamma" }) {
                meshtastic::ChannelSettings* settings = set.add_settings();
                settings->set_name(name);
                // Fills each key with the first letter of the channel's name, so the three keys
                // differ and swapped channels would not compare equal.
                settings->set_psk(std::string(32, name[0]));
            }
            set.mutable_lora_config()->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
            set.mutable_lora_config()->set_tx_power(30);
            return set;
        }

        // Plans for replacing, with no existing channels given. It depends on nothing but
        // constants, so a test may call it again to get the values that were applied.
        ChannelImportPlan replacePlan()
        {
            return ChannelImport::plan(linkSet(), {}, radioLora().lora(), false);
        }
    };

    TEST_F(ChannelWritesTest, EditorSaveStoresTheChannelOnlyWhenTheRadioTookIt)
    {
        // The result has three states: true when the radio acknowledged, false when it refused,
        // and no value when the write failed with an error, whose text is then expected. A refusal
        // carries no error text.
        struct Case {
            const char* name;
            QList<Answer> answers;
            std::optional<bool> result;
            const char16_t* error;
            bool stored;
        };
        const std::array cases {
            Case { "acknowledged", { {} }, true, u"<no error>", true },
            Case { "refused", { { PA::reject, 1 } }, false, u"<no error>", false },
            Case { "routing error", { { PA::routingError, 6 } }, std::nullopt,
                u"Ошибка ноды: NO_CHANNEL", false },
        };
        connectReady();
        meshtastic::ChannelSettings base;
        base.set_name("Old");
        // The edit does not touch the id, so finding 42 in the message sent shows that save starts
        // from the existing settings instead of building new ones.
        base.set_id(42);
        base.set_psk(std::string(16, '\x07'));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The first case stores a row, which would make the following cases look as if they
            // had stored one too.
            test::await(db->database().execute(u"DELETE FROM channels"_s));
            script(c.answers);
            const qsizetype first = adminReceived().size();
            QVariantMap values = ChannelEdit::read(base, 2);
            values.insert(u"name"_s, u"New"_s);
            // A key size of -1 replaces the 16-byte key with the single byte 0x01, as the message
            // check below confirms.
            values.insert(u"keySize"_s, qint64(-1));

            QString error;
            EXPECT_EQ(run(ChannelEdit::save(settings(), *db, base, 3, values), error), c.result);
            EXPECT_EQ(error, QString::fromUtf16(c.error));
            const QList<meshtastic::AdminMessage> sent = adminReceived().mid(first);
            // A single channel goes out without begin and commit around it. The assertion must
            // stop the test, because the next line takes the first element.
            ASSERT_EQ(sent.size(), 1);
            const meshtastic::Channel& channel = sent.first().set_channel();
            EXPECT_EQ(channel.index(), 3);
            EXPECT_EQ(channel.role(), meshtastic::Channel_Role_SECONDARY);
            EXPECT_EQ(channel.settings().name(), "New");
            EXPECT_EQ(channel.settings().psk(), std::string(1, '\x01'));
            EXPECT_EQ(channel.settings().id(), 42u);
            // Covers configuration blobs as well as channels, so a failed save must leave both
            // tables empty.
            EXPECT_EQ(stored().isEmpty(), !c.stored);
            if (c.stored) {
                // SQLite's hex() gives uppercase digits without separators, so the helper's text
                // is brought to the same shape. The stored settings must be byte for byte what was
                // sent to the radio.
                EXPECT_EQ(stored(),
                    QStringList { u"3|New|2|01|"_s
                        + test::hexText(proto::toBuffer(channel.settings()))
                              .remove(u' ')
                              .toUpper() });
            }
        }
    }

    TEST_F(ChannelWritesTest, ReplaceImportSendsEightChannelsAndLoraInOneTransaction)
    {
        storeEarlierState();
        connectReady();
        QString error;
        EXPECT_EQ(run(ChannelImport::apply(settings(), *db, replacePlan()), error), true);
        EXPECT_EQ(error, u"<no error>"_s);
        // Slots 3 to 7 are sent as disabled, so channels left over from before cannot survive a
        // replacement. The LoRa settings follow the channels, inside the same begin and commit.
        // The power is the radio's 7, not the link's 30.
        EXPECT_EQ(sentFrom(0),
            QStringList({ u"begin"_s, u"channel 0 role 1 Alpha"_s, u"channel 1 role 2 Beta Two"_s,
                u"channel 2 role 2 Gamma"_s, u"channel 3 role 0 "_s, u"channel 4 role 0 "_s,
                u"channel 5 role 0 "_s, u"channel 6 role 0 "_s, u"channel 7 role 0 "_s,
                u"lora power 7"_s, u"commit"_s }));

        const QStringList after = stored();
        // Eight channel rows and one configuration blob; rows 0 to 7 are therefore the channels in
        // slot order.
        ASSERT_EQ(after.size(), 9);
        EXPECT_TRUE(after.at(0).startsWith(u"0|Alpha|1|"_s));
        EXPECT_TRUE(after.at(1).startsWith(u"1|Beta Two|2|"_s));
        EXPECT_TRUE(after.at(2).startsWith(u"2|Gamma|2|"_s));
        for (int i = 3; i < 8; ++i)
            EXPECT_EQ(after.at(i), u"%1||0||"_s.arg(i));
        meshtastic::Config expected;
        *expected.mutable_lora() = *replacePlan().lora;
        EXPECT_EQ(blob(u"config.lora"_s), proto::toBuffer(expected));
        // The merge takes the region from the link but keeps the MQTT consent from the radio's
        // earlier settings, which the link does not set.
        EXPECT_EQ(expected.lora().region(), meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        EXPECT_TRUE(expected.lora().config_ok_to_mqtt());
    }

    // Breaks off the transaction at its beginning, in the middle, near the end and at the commit.
    // Even when ten messages were acknowledged and only the commit is refused, the database must
    // look as it did before.
    TEST_F(ChannelWritesTest, ImportThatIsNotAcknowledgedMidwayStoresNothing)
    {
        struct Case {
            const char* name;
            QList<Answer> answers;
            std::optional<bool> result;
            const char16_t* error;
            int sent;
        };
        // Answers are matched to messages in order, and an empty one acknowledges. The count
        // includes the message that failed: begin plus five channels is 6, begin plus eight
        // channels plus LoRa is 10, and the commit makes 11.
        const std::array cases {
            Case { "begin refused", { { PA::reject, 1 } }, false, u"<no error>", 1 },
            Case { "fifth channel refused", { {}, {}, {}, {}, {}, { PA::reject, 1 } }, false,
                u"<no error>", 6 },
            Case { "LoRa settings failed",
                { {}, {}, {}, {}, {}, {}, {}, {}, {}, { PA::routingError, 6 } }, std::nullopt,
                u"Ошибка ноды: NO_CHANNEL", 10 },
            Case { "commit refused", { {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, { PA::reject, 1 } },
                false, u"<no error>", 11 },
        };
        storeEarlierState();
        // Taken once for all cases, which works because none of them may change the database.
        const QStringList before = stored();
        ASSERT_EQ(before.size(), 3);
        connectReady();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            script(c.answers);
            const qsizetype first = adminReceived().size();
            QString error;
            EXPECT_EQ(run(ChannelImport::apply(settings(), *db, replacePlan()), error), c.result);
            EXPECT_EQ(error, QString::fromUtf16(c.error));
            EXPECT_EQ(adminReceived().size() - first, c.sent);
            // After a failure the import stops sending, so a commit appears only in the case where
            // the commit itself is refused.
            EXPECT_EQ(sentFrom(first).contains(u"commit"_s), c.sent == 11);
            EXPECT_EQ(stored(), before);
        }
    }

    TEST_F(ChannelWritesTest, AddImportFromALinkWritesFreeSlotsAndNoLora)
    {
        storeEarlierState();
        connectReady();
        // Goes through link text on purpose: writing and reading an adding link removes the LoRa
        // settings that linkSet contains.
        const ChannelLink link = ChannelLink::parse(
            ChannelLink::encode(linkSet(), true, u"mesh.example"_s), u"mesh.example"_s);
        ASSERT_TRUE(link.add);
        // The plan needs the channels as stored, because the free slots are worked out from them.
        const QList<MeshChannel> rows
            = test::await(db->database().select(u"SELECT * FROM channels ORDER BY \"index\""_s, {},
                [](const ResultRow& row) { return ChannelsTable().map(row); }));
        const ChannelImportPlan plan
            = ChannelImport::plan(link.set, rows, radioLora().lora(), link.add);
        EXPECT_EQ(plan.count, 5);

        QString error;
        EXPECT_EQ(run(ChannelImport::apply(settings(), *db, plan), error), true);
        // Channels 0 and 1 are taken, so the new ones go to 2, 3 and 4, all as secondary. No
        // disabled slots and no LoRa settings are sent, although the radio's settings were handed
        // to the plan.
        EXPECT_EQ(sentFrom(0),
            QStringList({ u"begin"_s, u"channel 2 role 2 Alpha"_s, u"channel 3 role 2 Beta Two"_s,
                u"channel 4 role 2 Gamma"_s, u"commit"_s }));
        const QStringList after = stored();
        // Two earlier channels, three new ones and the blob. The slots have no gaps, so position 3
        // is also slot 3.
        ASSERT_EQ(after.size(), 6);
        EXPECT_TRUE(after.at(3).startsWith(u"3|Beta Two|2|"_s));
        EXPECT_EQ(blob(u"config.lora"_s), proto::toBuffer(radioLora()));
    }

    TEST_F(ChannelWritesTest, PlanWithAnErrorSendsNothing)
    {
        connectReady();
        // A set without channels gives a plan that carries an error instead of work to do.
        const ChannelImportPlan plan
            = ChannelImport::plan(meshtastic::ChannelSet(), {}, std::nullopt, false);
        ASSERT_TRUE(plan.error.has_value());
        QString error;
        // Applying such a plan reports false and returns before the transaction starts, so not
        // even a begin reaches the radio.
        EXPECT_EQ(run(ChannelImport::apply(settings(), *db, plan), error), false);
        EXPECT_TRUE(adminReceived().isEmpty());
    }

} // namespace
} // namespace korvane
