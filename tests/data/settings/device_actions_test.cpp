/*
 * Checks what a device command sends to the radio and what it then removes from the local
 * database. Each case seeds the same rows, lets the fake radio give a chosen answer, runs the
 * command and compares the node, channel and section rows with the expected list. Local data may
 * change only after an acknowledged reset; a refusal, a routing error or a missing connection
 * leaves it as it was. All cases share one connected session, so seeding has to undo what the case
 * before removed.
 */
#include "admin_fixture.h"

#include "data/database/nodes_table.h"
#include "data/settings/device_actions.h"

#include "meshtastic/channel.pb.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;

    class DeviceActionsTest : public test::AdminFixture {
    protected:
        // The own node, two favourites, a plain radio node, a node the mirror knows too and one
        // only the mirror knows; one channel and one cached section.
        void seed()
        {
            // Nodes are plain inserts, so the rows of the case before must go first. The channel
            // and the section are written under the same index and key each time and need no
            // clearing.
            test::await(db->database().execute(u"DELETE FROM nodes"_s));
            struct Row {
                qint64 num;
                bool onRadio;
                bool onMirror;
                bool favorite;
            };
            // The rows differ in who knows the node and whether it is a favourite, which are the
            // things a reset decides by. The own number is the largest, so it comes last in
            // state().
            const std::array nodes {
                Row { ownNum, true, false, true },
                Row { 1, true, false, true },
                Row { 2, true, false, false },
                Row { 3, true, true, true },
                Row { 4, false, true, false },
            };
            for (const Row& row : nodes) {
                test::await(db->database().insert(NodesTable(),
                    NodesCompanion { .num = row.num,
                        .isFavorite = row.favorite,
                        .onRadio = row.onRadio,
                        .onMirror = row.onMirror }));
            }
            meshtastic::Channel channel;
            channel.set_index(0);
            channel.set_role(meshtastic::Channel_Role_PRIMARY);
            test::await(db->upsertChannel(channel));
            // The tests look only at the number of sections, not at these bytes.
            test::await(db->storeConfigBlob(u"config.lora"_s, QByteArray("\x08\x09", 2)));
        }

        // "num:onRadio:favourite" of every node row, then the channel and section counts.
        QStringList state()
        {
            // The number is printed in hex but sorted as a number, so node 1 reads "1:1:1" and the
            // own node "1234abcd:1:1".
            QStringList out = rows(u"SELECT printf('%x', num) || ':' || on_radio || ':' || "
                                   u"is_favorite FROM nodes ORDER BY num"_s);
            out << rows(u"SELECT 'channels ' || count(*) FROM channels"_s)
                << rows(u"SELECT 'sections ' || count(*) FROM config_blobs"_s);
            return out;
        }
    };

    TEST(DeviceActionMessagesTest, EachCommandIsOneAdminField)
    {
        struct Case {
            DeviceAction action;
            bool preserve;
            const char* text;
        };
        // Only the node database reset carries the preserve flag. Its false is printed too, since
        // a field of a oneof counts as set even with its default value; without that the command
        // would be an empty message.
        const std::array cases {
            Case { DeviceAction::reboot, true, "reboot_seconds: 5" },
            Case { DeviceAction::shutdown, false, "shutdown_seconds: 5" },
            Case { DeviceAction::nodeDbReset, true, "nodedb_reset: true" },
            Case { DeviceAction::nodeDbReset, false, "nodedb_reset: false" },
            Case { DeviceAction::factoryResetConfig, true, "factory_reset_config: 5" },
            Case { DeviceAction::factoryResetDevice, false, "factory_reset_device: 5" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(DeviceActions::message(c.action, c.preserve).ShortDebugString(), c.text);
        }
    }

    TEST_F(DeviceActionsTest, ResetsTheRadioTookCleanTheNodeDatabaseAndOthersChangeNothing)
    {
        using PA = FakeRadio::PacketAnswer;
        const QStringList untouched { u"1:1:1"_s, u"2:1:0"_s, u"3:1:1"_s, u"4:0:0"_s,
            u"1234abcd:1:1"_s, u"channels 1"_s, u"sections 1"_s };
        // Only node 2 goes: it is known to the radio alone and is no favourite.
        const QStringList favouritesKept { u"1:1:1"_s, u"3:1:1"_s, u"4:0:0"_s, u"1234abcd:1:1"_s,
            u"channels 1"_s, u"sections 1"_s };
        // Nodes 1 and 2 go. Node 3 stays because the mirror knows it too, but loses its radio and
        // favourite marks; the own node keeps both.
        const QStringList favouritesCleared { u"3:0:0"_s, u"4:0:0"_s, u"1234abcd:1:1"_s,
            u"channels 1"_s, u"sections 1"_s };
        // The nodes end as after a reset that clears favourites, and the channel and the cached
        // section go as well.
        const QStringList factory { u"3:0:0"_s, u"4:0:0"_s, u"1234abcd:1:1"_s, u"channels 0"_s,
            u"sections 0"_s };
        struct Case {
            const char* name;
            DeviceAction action;
            bool preserve;
            int role;
            PA answer;
            // True means acknowledged, false refused by the radio, and nullopt that the command
            // ended in an error.
            std::optional<bool> result;
            QStringList after;
        };
        // Roles 2, 11 and 12 keep the favourites even with preserve false, while role 0 follows
        // the flag. A factory reset looks at neither: with preserve true and role 11 the
        // favourites still go.
        const std::array cases {
            Case { "reboot", DeviceAction::reboot, true, 0, PA::acknowledge, true, untouched },
            Case {
                "shutdown refused", DeviceAction::shutdown, true, 0, PA::reject, false, untouched },
            Case { "node reset keeping favourites", DeviceAction::nodeDbReset, true, 0,
                PA::acknowledge, true, favouritesKept },
            Case { "node reset on a ROUTER_LATE keeps them anyway", DeviceAction::nodeDbReset,
                false, 11, PA::acknowledge, true, favouritesKept },
            Case { "node reset on a ROUTER keeps them anyway", DeviceAction::nodeDbReset, false, 2,
                PA::acknowledge, true, favouritesKept },
            Case { "node reset on a CLIENT_BASE keeps them anyway", DeviceAction::nodeDbReset,
                false, 12, PA::acknowledge, true, favouritesKept },
            Case { "node reset on a client clears them", DeviceAction::nodeDbReset, false, 0,
                PA::acknowledge, true, favouritesCleared },
            Case { "factory reset of the settings", DeviceAction::factoryResetConfig, true, 11,
                PA::acknowledge, true, factory },
            Case { "factory reset of the device", DeviceAction::factoryResetDevice, true, 0,
                PA::acknowledge, true, factory },
            Case { "factory reset not acknowledged", DeviceAction::factoryResetDevice, true, 0,
                PA::reject, false, untouched },
            Case { "node reset failed", DeviceAction::nodeDbReset, false, 0, PA::routingError,
                std::nullopt, untouched },
        };
        connectReady();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            seed();
            // The number is the error code of the answer; code 6 is the one reported as NO_CHANNEL
            // below.
            radio.setPacketAnswer(c.answer, c.answer == PA::routingError ? 6 : 1);
            QString error;
            EXPECT_EQ(run(DeviceActions::run(settings(), *db, ownNum, c.action, c.preserve, c.role),
                          error),
                c.result);
            // This tests whether the optional holds a value, not whether it is true, so a refused
            // command (false) also expects no error text.
            EXPECT_EQ(error, c.result ? u"<no error>"_s : u"Ошибка ноды: NO_CHANNEL"_s);
            EXPECT_EQ(state(), c.after);
            // The message sent carries the preserve flag as the caller gave it. A role that keeps
            // the favourites changes only what is removed locally.
            EXPECT_EQ(adminReceived().last().ShortDebugString(),
                DeviceActions::message(c.action, c.preserve).ShortDebugString());
        }

        // Without a ready session nothing is sent and nothing cleared.
        seed();
        // Counted before the disconnect, so a packet sent by either the disconnect or the command
        // would be noticed.
        const qsizetype sent = radio.packets().size();
        test::runTask(session.disconnect(true));
        QString error;
        // The factory reset of the device is used because it would clear the most if the
        // connection were not checked first.
        EXPECT_EQ(run(DeviceActions::run(
                          settings(), *db, ownNum, DeviceAction::factoryResetDevice, true, 0),
                      error),
            std::nullopt);
        EXPECT_EQ(error, u"Нет соединения с нодой"_s);
        EXPECT_EQ(radio.packets().size(), sent);
        EXPECT_EQ(state(), untouched);
    }

} // namespace
} // namespace korvane
