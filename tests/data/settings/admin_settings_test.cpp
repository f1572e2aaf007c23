/*
 * Sends admin messages through AdminSettings and a RadioSession to a fake radio, and checks the
 * bytes that arrive, the outcome of each kind of delivery and the order of messages in a
 * transaction. The radio is told how to answer before a message goes out, and the outcome is then
 * read as a returned bool or as the text of a raised error. The wait for an acknowledgement runs
 * out only when a test advances the fixture's clock.
 */
#include "admin_fixture.h"

#include "data/settings/save_error.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;

    class AdminSettingsTest : public test::AdminFixture {
    protected:
        // The long name doubles as a label: the transaction test reads it back from the received
        // messages to tell which of them were sent, and in what order.
        static meshtastic::AdminMessage ownerNamed(const char* name)
        {
            meshtastic::AdminMessage message;
            message.mutable_set_owner()->set_long_name(name);
            return message;
        }
    };

    TEST_F(AdminSettingsTest, PacketGoesToTheOwnNodeWithAckReliablePriorityAndNothingElse)
    {
        connectReady();
        quint32 nextId = 0x11223344;
        // Unlike the fixture's settings(), this writer reports the own number without looking at
        // the session state, so connectReady() has to come first. The counter makes the ids, and
        // with them the bytes, predictable: the first packet gets 0x11223344 and the second
        // 0x11223345.
        const AdminSettings fixedIds(
            [this](meshtastic::MeshPacket& p) { return session.sendPacket(p); },
            [] { return std::optional<quint32>(ownNum); }, [&] { return nextId++; });

        meshtastic::AdminMessage begin;
        begin.set_begin_edit_settings(true);
        meshtastic::AdminMessage get;
        get.set_get_config_request(meshtastic::AdminMessage_ConfigType_LORA_CONFIG);
        QString error;
        EXPECT_EQ(run(fixedIds.send(begin), error), true);
        EXPECT_EQ(error, u"<no error>"_s);
        // The true asks for a response. It adds the two bytes 18 01 to the decoded part, whose
        // payload is one byte shorter here, so its length goes from 7 to 8.
        EXPECT_EQ(run(fixedIds.send(get, true), error), true);

        // to (fixed32), decoded {portnum 6, payload, [wantResponse]}, id (fixed32), wantAck,
        // priority 70: no from, channel, hop limit or key.
        const QList<meshtastic::MeshPacket> packets = radio.packets();
        ASSERT_EQ(packets.size(), 2);
        // Fixed32 values travel with the low byte first: the node number 0x1234abcd shows as cd ab
        // 34 12 and the id as 44 33 22 11. The closing 46 is the priority, 70 in hex.
        EXPECT_EQ(test::hexText(proto::toBuffer(packets.at(0))),
            u"15 cd ab 34 12 22 07 08 06 12 03 80 04 01 35 44 33 22 11 50 01 58 46"_s);
        EXPECT_EQ(test::hexText(proto::toBuffer(packets.at(1))),
            u"15 cd ab 34 12 22 08 08 06 12 02 28 05 18 01 35 45 33 22 11 50 01 58 46"_s);
    }

    TEST_F(AdminSettingsTest, DeliveryResultsMapInOrder)
    {
        // What the test does once the packet has reached the radio: let the scripted answer finish
        // the delivery, let the acknowledgement time out, or cut the link after or before the
        // radio reported taking the packet.
        enum class End { answer, ackTimeout, dropAfterTaken, dropBeforeTaken };
        struct Case {
            const char* name;
            Answer answer;
            End end;
            // Stays empty when send() raised an error instead of returning, so false and a failure
            // remain distinct.
            std::optional<bool> result;
            const char16_t* error;
        };
        // A refusal by the queue and a missing acknowledgement return false, while a routing error
        // raises. A lost link counts as success once the radio has taken the packet, and as an
        // error before that.
        const std::array cases {
            Case { "acknowledged", {}, End::answer, true, u"<no error>" },
            Case { "never acknowledged", { FakeRadio::PacketAnswer::queueStatusOnly },
                End::ackTimeout, false, u"<no error>" },
            Case { "refused by the queue", { FakeRadio::PacketAnswer::reject, 3 }, End::answer,
                false, u"<no error>" },
            Case { "routing error", { FakeRadio::PacketAnswer::routingError, 6 }, End::answer,
                std::nullopt, u"Ошибка ноды: NO_CHANNEL" },
            Case { "routing error the schema does not list",
                { FakeRadio::PacketAnswer::routingError, 99 }, End::answer, std::nullopt,
                u"Ошибка ноды: 99" },
            Case { "link dropped after the radio took it",
                { FakeRadio::PacketAnswer::queueStatusOnly }, End::dropAfterTaken, true,
                u"<no error>" },
            Case { "link dropped before the radio took it", { FakeRadio::PacketAnswer::nothing },
                End::dropBeforeTaken, std::nullopt,
                u"Связь с нодой пропала — похоже, она перезагружается и применяет настройки. После "
                u"переподключения проверьте значения." },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases that cut the link leave the session unconnected for the next one; the
            // others hand on a ready session.
            if (session.state() != RadioState::ready)
                connectReady();
            radio.setPacketAnswer(c.answer.answer, c.answer.number);
            const qsizetype before = radio.packets().size();

            std::optional<bool> result;
            // Started without waiting, because the test has to act while the delivery is still
            // open. The task and the output are parameters rather than captures: the coroutine
            // keeps its parameters, whereas captures would vanish with the temporary lambda. The
            // output is a reference, so result has to outlive the task.
            auto outcome = test::startTask(
                [](QCoro::Task<bool> task, std::optional<bool>& out) -> QCoro::Task<void> {
                    out = co_await std::move(task);
                }(settings().send(ownerNamed("Base")), result));
            ASSERT_TRUE(test::waitUntil([&] { return radio.packets().size() == before + 1; }));
            switch (c.end) {
            case End::answer:
                break;
            case End::ackTimeout:
                // The clock may move only once the packet is waiting for its acknowledgement, so
                // that the whole wait falls within the advance.
                ASSERT_TRUE(test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
                clock.advance(SendQueue::acknowledgementWait);
                break;
            case End::dropAfterTaken:
                ASSERT_TRUE(test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
                radio.closeConnections();
                break;
            case End::dropBeforeTaken:
                // The radio stays silent in this case, so there is no change in the queue to wait
                // for; the packet's arrival at the radio is the only signal before the cut.
                radio.closeConnections();
                break;
            }
            ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
            EXPECT_EQ(test::errorText(*outcome), QString::fromUtf16(c.error));
            EXPECT_EQ(result, c.result);
        }
    }

    TEST_F(AdminSettingsTest, WithoutAReadySessionNothingIsSent)
    {
        QString error;
        // connectReady() is never called here, so the fixture's settings() has no own number to
        // offer.
        EXPECT_EQ(run(settings().send(ownerNamed("Base")), error), std::nullopt);
        EXPECT_EQ(error, u"Нет соединения с нодой"_s);
        EXPECT_EQ(run(settings().transaction({ ownerNamed("Base") }), error), std::nullopt);
        EXPECT_EQ(error, u"Нет соединения с нодой"_s);
        // Looks at everything received, not just packets, so a transaction that sent its begin
        // message before noticing the missing session would fail here.
        EXPECT_TRUE(radio.received().empty());
    }

    TEST_F(AdminSettingsTest, TransactionStopsAtTheFirstResultThatIsNotTrueWithoutACommit)
    {
        using PA = FakeRadio::PacketAnswer;
        struct Case {
            const char* name;
            QList<Answer> answers;
            std::optional<bool> result;
            const char16_t* error;
            QStringList sent;
        };
        // Answers go by position: begin, A, B, C, commit. With "second message refused" begin and
        // A are acknowledged and B is rejected, so the result is false and neither C nor the
        // commit may show up in the sent list.
        const std::array cases {
            Case { "all acknowledged", { {} }, true, u"<no error>",
                { u"begin"_s, u"A"_s, u"B"_s, u"C"_s, u"commit"_s } },
            Case { "begin refused", { { PA::reject, 1 } }, false, u"<no error>", { u"begin"_s } },
            Case { "second message refused", { {}, {}, { PA::reject, 1 } }, false, u"<no error>",
                { u"begin"_s, u"A"_s, u"B"_s } },
            Case { "first message failed", { {}, { PA::routingError, 6 } }, std::nullopt,
                u"Ошибка ноды: NO_CHANNEL", { u"begin"_s, u"A"_s } },
            Case { "commit refused", { {}, {}, {}, {}, { PA::reject, 1 } }, false, u"<no error>",
                { u"begin"_s, u"A"_s, u"B"_s, u"C"_s, u"commit"_s } },
        };
        connectReady();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The radio keeps the messages of earlier cases, so only those after this count belong
            // to the current one.
            const qsizetype before = adminReceived().size();
            script(c.answers);
            QString error;
            EXPECT_EQ(
                run(settings().transaction({ ownerNamed("A"), ownerNamed("B"), ownerNamed("C") }),
                    error),
                c.result);
            EXPECT_EQ(error, QString::fromUtf16(c.error));
            QStringList sent;
            for (const meshtastic::AdminMessage& message : adminReceived().mid(before)) {
                if (message.has_begin_edit_settings())
                    sent << u"begin"_s;
                else if (message.has_commit_edit_settings())
                    sent << u"commit"_s;
                else
                    sent << QString::fromStdString(message.set_owner().long_name());
            }
            EXPECT_EQ(sent, c.sent);
        }
    }

} // namespace
} // namespace korvane
