/*
 * Checks how a list of profile items is written to a radio: a begin that is sent twice, the items
 * due before the commit, the commit, then the items marked afterCommit, with pauses in between.
 * Test items carry ringtone texts, so the order of the packets can be read back from what the fake
 * radio received. A script of answers makes a chosen packet fail, and the result must then tell
 * the step that failed or the items not applied. Progress steps and pauses are recorded by the
 * fixture and checked beside it.
 */
#include "data/settings/device_profile.h"

#include "core/async/virtual_clock.h"

#include "data/settings/admin_fixture.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane::test {
namespace {

    // Each message gets the label plus its own index as text, so two messages of "MQTT" arrive as
    // "MQTT0" and "MQTT1" and can be told apart.
    ProfileItem item(
        ProfileSection section, const QString& label, int messages = 1, bool afterCommit = false)
    {
        ProfileItem result { section, label, {}, afterCommit };
        for (int i = 0; i < messages; ++i) {
            meshtastic::AdminMessage message;
            message.set_set_ringtone_message((label + QString::number(i)).toStdString());
            result.messages.append(std::move(message));
        }
        return result;
    }

    // What a message asked for, short: "begin", "commit" or the ringtone text of a test item.
    QString nameOf(const meshtastic::AdminMessage& message)
    {
        if (message.has_begin_edit_settings())
            return u"begin"_s;
        if (message.has_commit_edit_settings())
            return u"commit"_s;
        // This is the getter of a field whose own name starts with "set_"; the setter used in
        // item() has the prefix twice. A message of another kind gives an empty string here.
        return QString::fromStdString(message.set_ringtone_message());
    }

    // Imports run on the fake radio; the pauses run on a virtual clock of their own, moved on by
    // a real timer whenever a pause is pending, so that the count of pauses can be checked.
    class ApplyProfileTest : public AdminFixture {
    protected:
        // Runs the whole import to its end and keeps what the tests look at: the returned result
        // and, in steps, one "done/total label" entry for each progress call.
        ProfileResult apply(QList<ProfileItem> items)
        {
            QTimer pump;
            // The timer fires in the event loop that runTask() needs anyway. Without it the import
            // would wait for good at its first pause, as nothing else moves the pacing clock.
            QObject::connect(&pump, &QTimer::timeout, [this] {
                if (pacing.pendingTimers() > 0)
                    pacing.advanceToNextTimer();
            });
            pump.start(1);
            const AdminSettings writer = settings();
            const ProfileSend send = [writer](meshtastic::AdminMessage message) {
                return writer.send(std::move(message));
            };
            // The last entry has an empty label and so ends with a space, as in "3/3 ".
            const ProfileProgress progress = [this](int done, int total, const QString& label) {
                steps << u"%1/%2 %3"_s.arg(done).arg(total).arg(label);
            };
            ProfileResult result;
            const TaskOutcome outcome = runTask(
                storeResult(applyProfile(std::move(items), progress, send, pacing), &result));
            // The task itself must end without an exception even when the import fails; a lost
            // link is reported in ProfileResult::error instead.
            EXPECT_TRUE(outcome.finished);
            EXPECT_FALSE(outcome.error);
            return result;
        }

        QStringList sentNames() const
        {
            QStringList names;
            for (const meshtastic::AdminMessage& message : adminReceived())
                names << nameOf(message);
            return names;
        }

        qint64 pausedMs() const { return pacing.monotonicMs() - pacingStart; }

        VirtualClock pacing;
        // Must stay below pacing, since members are initialised in the order they are declared and
        // this one reads the clock.
        qint64 pacingStart = pacing.monotonicMs();
        QStringList steps;
    };

    TEST_F(ApplyProfileTest, SuccessWritesBeforeCommitThenAfterWithPauses)
    {
        connectReady();
        // The item for after the commit is put in the middle on purpose: it has to be moved behind
        // the channels.
        const ProfileResult result = apply({
            item(ProfileSection::owner, u"Владелец: A"_s),
            item(ProfileSection::modules, u"MQTT"_s, 1, true),
            item(ProfileSection::channels, u"Каналы (1) и LoRa"_s, 2),
        });
        EXPECT_TRUE(result.ok());
        EXPECT_TRUE(result.committed);
        EXPECT_EQ(sentNames(),
            (QStringList { u"begin"_s, u"begin"_s, u"Владелец: A0"_s, u"Каналы (1) и LoRa0"_s,
                u"Каналы (1) и LoRa1"_s, u"commit"_s, u"MQTT0"_s }));
        // The commit has a step of its own but is not counted as done, so "2/3" comes twice and
        // the total stays at the three items.
        EXPECT_EQ(steps,
            (QStringList { u"0/3 Владелец: A"_s, u"1/3 Каналы (1) и LoRa"_s,
                u"2/3 Сохранение на ноде"_s, u"2/3 MQTT"_s, u"3/3 "_s }));
        // A pause after each begin and each acknowledged message, none after the commit.
        EXPECT_EQ(pausedMs(), 150 * (2 + 4));
        // Every write is an admin packet to the own node that wants an acknowledgement.
        for (const meshtastic::MeshPacket& packet : radio.packets()) {
            if (packet.decoded().portnum() != meshtastic::ADMIN_APP)
                continue;
            EXPECT_EQ(packet.to(), ownNum);
            EXPECT_TRUE(packet.want_ack());
            EXPECT_FALSE(packet.decoded().want_response());
        }
    }

    TEST_F(ApplyProfileTest, UnacknowledgedItemBeforeCommitStopsWithoutCommit)
    {
        connectReady();
        // begin, begin, first item: acknowledged; the second item's message is refused.
        script({ {}, {}, {}, { FakeRadio::PacketAnswer::reject, 5 } });
        const ProfileResult result = apply({
            item(ProfileSection::owner, u"Владелец: A"_s),
            item(ProfileSection::device, u"Устройство"_s),
            item(ProfileSection::network, u"Wi-Fi / Ethernet"_s),
            item(ProfileSection::modules, u"MQTT"_s, 1, true),
        });
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failedStep, u"Устройство"_s);
        EXPECT_FALSE(result.error);
        EXPECT_FALSE(result.committed);
        // Nothing was committed, so the items still waiting are not listed; the list is for what
        // is left over after a commit.
        EXPECT_TRUE(result.notApplied.isEmpty());
        EXPECT_EQ(sentNames(),
            (QStringList { u"begin"_s, u"begin"_s, u"Владелец: A0"_s, u"Устройство0"_s }));
    }

    TEST_F(ApplyProfileTest, UnacknowledgedCommitIsNoSuccess)
    {
        connectReady();
        // With one item before the commit, the fourth packet is the commit itself.
        script({ {}, {}, {}, { FakeRadio::PacketAnswer::reject, 5 } });
        const ProfileResult result = apply({
            item(ProfileSection::owner, u"Владелец: A"_s),
            item(ProfileSection::modules, u"MQTT"_s, 1, true),
        });
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failedStep, u"Сохранение на ноде"_s);
        // The flag tells that the commit was sent, not that it was acknowledged, so a caller has
        // to look at ok() as well. The MQTT item is held back all the same.
        EXPECT_TRUE(result.committed);
        EXPECT_EQ(
            sentNames(), (QStringList { u"begin"_s, u"begin"_s, u"Владелец: A0"_s, u"commit"_s }));
        EXPECT_FALSE(steps.contains(u"2/2 "_s));
    }

    TEST_F(ApplyProfileTest, LinkLostAfterCommitListsTheRestAsNotApplied)
    {
        connectReady();
        // The radio restarts on the MQTT write: it neither queues nor answers it and drops the
        // link.
        script({ {}, {}, {}, {}, { FakeRadio::PacketAnswer::nothing } });
        QObject::connect(&radio, &FakeRadio::messageReceived, &radio,
            [this](const FakeRadio::Received& received) {
                // The fifth packet is the MQTT write, after two begins, the owner and the commit.
                // The zero timer closes the link only after this handler has returned.
                if (received.message.has_packet() && radio.packets().size() == 5)
                    QTimer::singleShot(0, &radio, [this] { radio.closeConnections(); });
            });
        const ProfileResult result = apply({
            item(ProfileSection::owner, u"Владелец: A"_s),
            item(ProfileSection::modules, u"MQTT"_s, 1, true),
            item(ProfileSection::modules, u"Серийный порт"_s, 1, true),
        });
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.committed);
        // A lost link is an error and not a refused step, so only one of the two is set.
        EXPECT_FALSE(result.failedStep);
        EXPECT_TRUE(result.error);
        // MQTT was sent but not answered, so it counts as not applied together with the item that
        // was never tried.
        EXPECT_EQ(result.notApplied, (QStringList { u"MQTT"_s, u"Серийный порт"_s }));
        EXPECT_EQ(sentNames(),
            (QStringList { u"begin"_s, u"begin"_s, u"Владелец: A0"_s, u"commit"_s, u"MQTT0"_s }));
    }

    TEST_F(ApplyProfileTest, NoConnectionFailsAtTheBegin)
    {
        // connectReady() is left out here, so the first begin already fails and no packet reaches
        // the radio.
        const ProfileResult result = apply({ item(ProfileSection::owner, u"Владелец: A"_s) });
        EXPECT_EQ(result.failedStep, u"Начало редактирования"_s);
        EXPECT_EQ(errorMessage(result.error), u"Нет соединения с нодой"_s);
        EXPECT_FALSE(result.committed);
        EXPECT_TRUE(radio.packets().isEmpty());
    }

} // namespace
} // namespace korvane::test
