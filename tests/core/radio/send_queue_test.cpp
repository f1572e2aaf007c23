/*
 * Drives a SendQueue by hand and checks which DeliveryResult each packet's future ends with.
 * Packets enter through enqueue() and come out as writes recorded by QueuedRadio, while the tests
 * play the node by feeding queue statuses and routing replies back in. Tests advance a
 * VirtualClock, so the 5-second and 300-second waits are checked to the millisecond without real
 * waiting. Sender loops resume from posted events, so settle() follows input that wakes one,
 * unless a test wants the wake-up left pending. The OutcomeCase tables share one parameterised
 * test, which also checks that the queue is idle and usable afterwards.
 */
#include "core/radio/send_queue.h"

#include "core/async/virtual_clock.h"
#include "core/common/error.h"
#include "core/proto/enum_values.h"
#include "core/proto/message_codec.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <deque>
#include <random>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace korvane {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// DeliveryResult and not in the unnamed one below. A result without an acknowledgement proof
// prints -1.
void PrintTo(const DeliveryResult& result, std::ostream* out)
{
    *out << result.toString().toStdString() << " sent=" << result.sent()
         << " ackProof=" << (result.ackProof() ? int(*result.ackProof()) : -1);
}

namespace {

    using meshtastic::MeshPacket;
    using meshtastic::Routing;

    constexpr auto proofAbsent = MeshPacket::ACK_PROOF_ABSENT;
    constexpr auto proofValid = MeshPacket::ACK_PROOF_VALID;

    // A write that the test completes by hand.
    struct SendGate {
        // Null while nobody waits at the gate. It does not own the suspended coroutine.
        std::coroutine_handle<> waiter;
        // Empty until the gate is opened; afterwards true lets the write succeed and false makes
        // it throw.
        std::optional<bool> outcome;

        void open(bool ok)
        {
            // Stored before the resume below, because the resumed coroutine reads it at once in
            // await_resume().
            outcome = ok;
            // The handle is cleared before it is resumed, so opening the gate again cannot resume
            // a coroutine that has already moved on.
            if (auto handle = std::exchange(waiter, nullptr))
                handle.resume();
        }
    };

    // Waits at a gate, which stays where it is: the awaiter only points to it.
    struct SendGateAwaiter {
        SendGate* gate;

        // A gate opened before anyone waits lets the coroutine pass without suspending.
        bool await_ready() const noexcept { return gate->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiter = handle; }
        bool await_resume() const noexcept { return *gate->outcome; }
    };

    // Stands in for the session's send: records every packet written, with the virtual time of
    // the write, and fails or holds writes on request.
    class QueuedRadio {
    public:
        struct Write {
            MeshPacket packet;
            // Taken when the write completes, so a held write carries the time its gate was
            // opened, not the time the queue asked for it.
            qint64 atMs;
        };

        explicit QueuedRadio(VirtualClock& clock)
            : m_clock(clock)
        {
        }

        SendQueue::SendFunction sendFunction()
        {
            // The function keeps a pointer to this radio, so the radio has to outlive every queue
            // that may still call it.
            return [this](meshtastic::ToRadio message) { return write(std::move(message)); };
        }

        // Completed writes only: a failing write never appears here, and a held one appears when
        // its gate opens with true.
        std::vector<Write> writes;
        // Writes still to fail at once.
        int failures = 0;
        // Hold every write until the test opens its gate.
        bool holding = false;
        // A deque, because appending to it leaves existing elements where they are and suspended
        // awaiters point at them. Opened gates are not removed, so the size counts all writes held
        // so far.
        std::deque<SendGate> gates;

    private:
        // QCoro tasks start eagerly, so a write that is not held is recorded before this call
        // returns. The message is taken by value because it must survive in the coroutine frame
        // while the write is held.
        QCoro::Task<> write(meshtastic::ToRadio message)
        {
            // Checked before holding, so a failing write gets no gate. With failures at 1 the next
            // write throws and the one after it goes through. The exception is stored in the task
            // and surfaces where the queue awaits it.
            if (failures > 0) {
                --failures;
                throw Error(u"нет соединения с нодой"_s);
            }
            if (holding) {
                // (g++ 12 miscompiles a co_await inside a negated condition.)
                const bool opened = co_await SendGateAwaiter { &gates.emplace_back() };
                if (!opened)
                    throw Error(u"запись не удалась"_s);
            }
            writes.push_back({ message.packet(), m_clock.monotonicMs() });
        }

        VirtualClock& m_clock;
    };

    // The result when the future has one; never blocks.
    std::optional<DeliveryResult> outcome(const QFuture<DeliveryResult>& future)
    {
        // Both checks are needed: result() would block on an unfinished future, and a future can
        // also finish without a result. The empty optional compares unequal to any expected
        // result, so a test fails instead of hanging.
        if (!future.isFinished() || future.resultCount() == 0)
            return std::nullopt;
        return future.result();
    }

    // Runs the event loop's queued work: the sender loop resumes from there.
    void settle() { QCoreApplication::sendPostedEvents(); }

    // Takes the payload as raw bytes so that tests can also send ones that do not parse, or that
    // hold an error number the schema does not list.
    meshtastic::FromRadio routingMessage(quint32 requestId, QByteArray payload,
        MeshPacket::AckProofStatus proof = proofAbsent, quint32 from = 0x1234abcd)
    {
        meshtastic::FromRadio message;
        MeshPacket* packet = message.mutable_packet();
        packet->set_from(from);
        packet->set_id(0x5000);
        packet->set_ack_proof_status(proof);
        meshtastic::Data* data = packet->mutable_decoded();
        data->set_portnum(meshtastic::ROUTING_APP);
        // The request id names the packet being answered and is what the queue matches on; the
        // reply's own id, set above, is a different number.
        data->set_request_id(requestId);
        data->set_payload(payload.toStdString());
        return message;
    }

    meshtastic::FromRadio routingMessage(
        quint32 requestId, Routing::Error error, MeshPacket::AckProofStatus proof = proofAbsent)
    {
        Routing routing;
        routing.set_error_reason(error);
        // The payload is a QByteArray here, which selects the overload above and not this one
        // again.
        return routingMessage(requestId, proto::toBuffer(routing), proof);
    }

    // Helpers and members are public so that the case tables below can drive them.
    class SendQueueTest : public ::testing::Test {
    public:
        // Queues a text packet to a node; its id (assigned or given) is stored in `*id`.
        QFuture<DeliveryResult> send(bool wantAck, quint32* id = nullptr, quint32 givenId = 0)
        {
            MeshPacket packet;
            packet.set_to(0x0a0b0c0d);
            // An id of 0 stands for no id, in which case the queue picks one.
            packet.set_id(givenId);
            packet.set_want_ack(wantAck);
            packet.mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
            packet.mutable_decoded()->set_payload("привет");
            QFuture<DeliveryResult> future = queue.enqueue(packet);
            // Read after enqueue(), which writes the id it chose into the packet passed to it.
            if (id)
                *id = packet.id();
            return future;
        }

        void status(quint32 id, int res = 0)
        {
            meshtastic::FromRadio message;
            // A res of 0 means the node took the packet; the refusal cases use 1 and 3.
            message.mutable_queue_status()->set_res(res);
            message.mutable_queue_status()->set_free(15);
            message.mutable_queue_status()->set_maxlen(16);
            message.mutable_queue_status()->set_mesh_packet_id(id);
            queue.onFromRadio(message);
            // The status only posts the wake-up of the sender loop. Without this call the packet
            // would stay in flight and the next one would not be written.
            settle();
        }

        void reply(quint32 id, Routing::Error error = Routing::NONE,
            MeshPacket::AckProofStatus proof = proofAbsent)
        {
            queue.onFromRadio(routingMessage(id, error, proof));
            settle();
        }

        quint32 lastWrittenId() const
        {
            // Ids in use are never 0, so 0 can stand for no write yet.
            return radio.writes.empty() ? 0 : radio.writes.back().packet.id();
        }

        // Nothing queued, in flight or awaited, and no timer left running.
        void expectIdle()
        {
            EXPECT_EQ(queue.queuedCount(), 0);
            EXPECT_EQ(queue.awaitingCount(), 0);
            EXPECT_EQ(queue.inFlightId(), std::nullopt);
            // The clock counts the queue-status wait and the acknowledgement timers alike, so a
            // leftover of either kind shows up here.
            EXPECT_EQ(clock.pendingTimers(), 0);
        }

        // A fresh packet is written at once and resolves normally.
        void expectSendsNormally()
        {
            // A case may have left the radio failing or holding, which would say nothing about the
            // queue itself.
            radio.failures = 0;
            radio.holding = false;
            const size_t before = radio.writes.size();
            quint32 id = 0;
            QFuture<DeliveryResult> next = send(true, &id);
            // Checked without settle(): an idle queue has to write within enqueue() itself. Were
            // an old round still blocking it, the packet would only be queued and the count would
            // not grow.
            ASSERT_EQ(radio.writes.size(), before + 1);
            EXPECT_EQ(lastWrittenId(), id);
            status(id);
            reply(id, Routing::NONE, proofValid);
            ASSERT_TRUE(next.isFinished());
            EXPECT_EQ(outcome(next),
                DeliveryResult(DeliveryStatus::acked, false, std::nullopt, proofValid));
            expectIdle();
        }

        // Declaration order matters: the queue calls into the radio and the random source, and
        // members are destroyed in reverse order, so the queue goes first while everything it uses
        // still exists.
        VirtualClock clock;
        QueuedRadio radio { clock };
        // A constant seed gives the same packet ids on every run.
        std::mt19937 random { 20260101 };
        SendQueue queue { clock, radio.sendFunction(), [this] { return quint32(random()); } };
    };

    // One situation driven to its result; after it, the queue must be idle and still working.
    struct OutcomeCase {
        const char* name;
        // Sends the packet under test, feeds in whatever decides its fate and returns its future.
        // It need not call settle() at the end, since the test body does.
        std::function<QFuture<DeliveryResult>(SendQueueTest&)> drive;
        DeliveryResult expected;
    };

    // Without this GoogleTest would describe a failing row by dumping the bytes of the struct.
    void PrintTo(const OutcomeCase& outcomeCase, std::ostream* out) { *out << outcomeCase.name; }

    class SendQueueOutcomeTest : public SendQueueTest,
                                 public ::testing::WithParamInterface<OutcomeCase> { };

    TEST_P(SendQueueOutcomeTest, ResolvesOnceAndLeavesTheQueueWorking)
    {
        QFuture<DeliveryResult> future = GetParam().drive(*this);
        // Several rows end with a reset or a clock advance, which can leave a sender loop's
        // wake-up posted; it has to run before the queue can count as idle.
        settle();
        ASSERT_TRUE(future.isFinished());
        EXPECT_EQ(future.resultCount(), 1);
        EXPECT_EQ(outcome(future), GetParam().expected);
        expectIdle();
        expectSendsNormally();
    }

    std::string outcomeName(const ::testing::TestParamInfo<OutcomeCase>& info)
    {
        // GoogleTest builds the test name from this, so row names must be unique within a table
        // and hold only letters, digits and underscores.
        return info.param.name;
    }

    // Every result the queue produces (a send without any link is answered by the session and
    // never reaches the queue).
    const OutcomeCase resultRows[] = {
        { "WriteFailed",
            [](SendQueueTest& t) {
                // Exactly one failure, used up by this packet. The error thrown by the write must
                // turn into a result and not reach the caller of enqueue().
                t.radio.failures = 1;
                return t.send(true);
            },
            DeliveryResult(DeliveryStatus::disconnected) },
        { "QueueStatusRefused",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                // A refusal is final even though the packet wanted an acknowledgement: no routing
                // reply is awaited.
                t.status(id, 3);
                return future;
            },
            DeliveryResult(DeliveryStatus::rejected) },
        { "AcceptedNoAckWanted",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(false, &id);
                // Without a wanted acknowledgement the node's acceptance is already the final
                // answer, so no 300-second timer is started.
                t.status(id);
                return future;
            },
            DeliveryResult(DeliveryStatus::acked) },
        { "RoutingReplyNone",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.status(id);
                t.reply(id, Routing::NONE, proofValid);
                return future;
            },
            DeliveryResult(DeliveryStatus::acked, false, std::nullopt, proofValid) },
        { "RoutingReplyError",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.status(id);
                t.reply(id, Routing::NO_ROUTE, proofAbsent);
                return future;
            },
            DeliveryResult(DeliveryStatus::failed, false, Routing::NO_ROUTE, proofAbsent) },
        { "NoReplyWithin300Seconds",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.status(id);
                // Brings the clock to 299,999 ms, where the send must still be open; the single
                // millisecond added below reaches the limit.
                t.clock.advance(300s - 1ms);
                EXPECT_FALSE(future.isFinished());
                t.clock.advance(1ms);
                return future;
            },
            DeliveryResult(DeliveryStatus::timeout) },
        { "ResetWhileQueued",
            [](SendQueueTest& t) {
                // Its queue status never comes, so it keeps the next packet in the queue. Its own
                // future is dropped here, but the reset resolves it too.
                t.send(false); // in flight ahead of it
                auto future = t.send(true);
                EXPECT_EQ(t.queue.queuedCount(), 1);
                t.queue.reset();
                return future;
            },
            DeliveryResult(DeliveryStatus::disconnected) },
        { "ResetWhileInFlight",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                // A packet counts as in flight from its write until its queue status arrives or
                // the wait for it ends.
                EXPECT_EQ(t.queue.inFlightId(), id);
                t.queue.reset();
                return future;
            },
            DeliveryResult(DeliveryStatus::disconnected) },
        { "ResetWhileAwaitingAck",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.status(id);
                EXPECT_EQ(t.queue.awaitingCount(), 1);
                t.queue.reset();
                return future;
            },
            DeliveryResult(DeliveryStatus::disconnected, true) },
    };
    INSTANTIATE_TEST_SUITE_P(
        ResultsTable, SendQueueOutcomeTest, ::testing::ValuesIn(resultRows), outcomeName);

    // A routing reply that overtakes the queue status is kept until the queue-status wait ends.
    const OutcomeCase keptReplies[] = {
        { "AckBeforeStatus",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.reply(id, Routing::NONE, proofValid);
                // The early acknowledgement must not settle the send yet, because the queue status
                // may still refuse the packet, as the AckThenRefusedByQueueStatus row shows.
                EXPECT_FALSE(future.isFinished());
                t.status(id);
                EXPECT_TRUE(future.isFinished()); // at once, no 300-second wait
                EXPECT_EQ(t.clock.monotonicMs(), 0);
                return future;
            },
            DeliveryResult(DeliveryStatus::acked, false, std::nullopt, proofValid) },
        { "ErrorBeforeSilentAcceptance",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.reply(id, Routing::NOT_AUTHORIZED, proofAbsent);
                // No queue status comes at all. After 5 seconds the silence counts as acceptance,
                // and only then is the kept error applied, so the result is that error and not a
                // further 300-second wait.
                t.clock.advance(5s);
                return future;
            },
            DeliveryResult(DeliveryStatus::failed, false, Routing::NOT_AUTHORIZED, proofAbsent) },
        { "AckThenRefusedByQueueStatus",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.reply(id, Routing::NONE, proofValid);
                // The refusal outranks the kept acknowledgement, which is dropped with the packet.
                t.status(id, 1);
                return future;
            },
            DeliveryResult(DeliveryStatus::rejected) },
        { "SecondEarlyReplyIgnored",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.reply(id, Routing::MAX_RETRANSMIT, proofAbsent);
                // The first early reply stays the one that counts; if this one replaced it, the
                // result would be acked.
                t.reply(id, Routing::NONE, proofValid);
                t.status(id);
                return future;
            },
            DeliveryResult(DeliveryStatus::failed, false, Routing::MAX_RETRANSMIT, proofAbsent) },
    };
    INSTANTIATE_TEST_SUITE_P(
        KeptRoutingReply, SendQueueOutcomeTest, ::testing::ValuesIn(keptReplies), outcomeName);

    // Input that matches nothing, or cannot be read, or a write that fails: absorbed.
    const OutcomeCase badInput[] = {
        { "QueueStatusForUnknownId",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(false, &id);
                // Neither an id nobody is using nor an id of 0 may end the wait of the packet in
                // flight.
                t.status(id + 1);
                t.status(0);
                t.clock.advance(5s - 1ms);
                EXPECT_FALSE(future.isFinished());
                t.clock.advance(1ms); // the full wait, then silence counts as acceptance
                return future;
            },
            DeliveryResult(DeliveryStatus::acked) },
        { "RoutingReplyForUnknownId",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.status(id);
                t.reply(id + 1, Routing::NONE);
                // Goes straight to onRouting() to show that a request id of 0 matches no packet
                // there either.
                t.queue.onRouting(0, Routing::NO_ROUTE, proofAbsent);
                EXPECT_EQ(t.queue.awaitingCount(), 1);
                // Running into the timeout is the proof that the replies above changed nothing:
                // had one matched, the send would have ended as acked or failed.
                t.clock.advance(300s);
                return future;
            },
            DeliveryResult(DeliveryStatus::timeout) },
        { "MalformedRoutingPayload",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.status(id);
                // A reply whose payload cannot be read is no verdict, even with the right request
                // id. The packet must keep waiting, neither acked nor failed, until its own timer
                // ends it.
                t.queue.onFromRadio(routingMessage(id, test::fromHex("1a ff ff ff ff ff ff")));
                t.queue.onFromRadio(routingMessage(id, test::fromHex("ff")));
                EXPECT_EQ(t.queue.awaitingCount(), 1);
                t.clock.advance(300s);
                return future;
            },
            DeliveryResult(DeliveryStatus::timeout) },
        { "RoutingReplyWithoutRequestId",
            [](SendQueueTest& t) {
                quint32 id = 0;
                auto future = t.send(true, &id);
                t.status(id);
                t.queue.onFromRadio(routingMessage(0, Routing::NONE));
                // This one has the right request id and a readable payload, so the port number
                // alone is the reason to ignore it.
                auto wrongPort = routingMessage(id, Routing::NONE);
                wrongPort.mutable_packet()->mutable_decoded()->set_portnum(
                    meshtastic::TEXT_MESSAGE_APP);
                t.queue.onFromRadio(wrongPort);
                EXPECT_EQ(t.queue.awaitingCount(), 1);
                t.clock.advance(300s);
                return future;
            },
            DeliveryResult(DeliveryStatus::timeout) },
        { "SendRaisesAtOnce",
            [](SendQueueTest& t) {
                t.radio.failures = 1;
                auto future = t.send(false);
                // The radio throws before it records anything, so a failed write leaves no trace
                // here.
                EXPECT_TRUE(t.radio.writes.empty());
                return future;
            },
            DeliveryResult(DeliveryStatus::disconnected) },
        { "SendFailsAfterWaiting",
            [](SendQueueTest& t) {
                t.radio.holding = true;
                auto future = t.send(true);
                auto queued = t.send(false);
                EXPECT_FALSE(future.isFinished());
                // Resumes the held write, which then throws. The settle() below lets the sender
                // loop move on to the queued packet.
                t.radio.gates.front().open(false);
                settle();
                // The next packet goes out right after the failed one.
                EXPECT_EQ(t.radio.gates.size(), 2u);
                t.radio.gates.back().open(true);
                // The failed write was never recorded, so the last written id belongs to the
                // second packet.
                t.status(t.lastWrittenId());
                EXPECT_EQ(outcome(queued), DeliveryResult(DeliveryStatus::acked));
                return future;
            },
            DeliveryResult(DeliveryStatus::disconnected) },
    };
    INSTANTIATE_TEST_SUITE_P(
        BadInput, SendQueueOutcomeTest, ::testing::ValuesIn(badInput), outcomeName);

    // Awaits each future in turn, the way a caller's coroutine would.
    QCoro::Task<> collect(QList<QFuture<DeliveryResult>> futures, std::vector<DeliveryResult>* out)
    {
        // Results are stored in list order, whatever order the futures finish in. The list is a
        // by-value parameter, so the coroutine frame keeps it alive across suspensions; the vector
        // behind `out` belongs to the caller and must outlive the task.
        for (const auto& future : futures)
            out->push_back(co_await future);
    }

    TEST_F(SendQueueTest, WritesOneAtATimeThenAwaitsAcknowledgementsTogether)
    {
        quint32 a = 0, b = 0, c = 0;
        auto first = send(true, &a);
        auto second = send(true, &b);
        auto third = send(true, &c);
        ASSERT_EQ(radio.writes.size(), 1u);
        EXPECT_EQ(queue.queuedCount(), 2);

        status(a); // answered: the next one goes out at once
        ASSERT_EQ(radio.writes.size(), 2u);
        // The second packet gets no status at all. Written at 0 ms, it still holds back the third
        // at 4999 ms and lets it go at 5000 ms, which is the third time expected below.
        clock.advance(5s - 1ms);
        EXPECT_EQ(radio.writes.size(), 2u);
        clock.advance(1ms); // silence for 5 seconds counts as acceptance
        ASSERT_EQ(radio.writes.size(), 3u);
        status(c);

        EXPECT_EQ(queue.awaitingCount(), 3);
        EXPECT_EQ(queue.queuedCount(), 0);
        std::vector<quint32> ids;
        std::vector<qint64> times;
        for (const auto& write : radio.writes) {
            ids.push_back(write.packet.id());
            times.push_back(write.atMs);
        }
        EXPECT_EQ(ids, (std::vector<quint32> { a, b, c }));
        EXPECT_EQ(times, (std::vector<qint64> { 0, 0, 5000 }));

        std::vector<DeliveryResult> results;
        auto collecting = collect({ first, second, third }, &results);
        // Replies arrive in the reverse of the sending order, so each must be matched by id and
        // not by position.
        reply(c, Routing::NO_ROUTE);
        reply(b, Routing::NONE, proofValid);
        // Still empty although two sends are settled: the collector is waiting for the first
        // packet, whose reply has not come.
        EXPECT_TRUE(results.empty());
        clock.advance(1min);
        reply(a, Routing::NONE);
        // Awaiting a QFuture resumes through the event loop, so the collector needs some turns of
        // it before all three results are in.
        ASSERT_TRUE(test::waitUntil([&] { return results.size() == 3; }));
        EXPECT_EQ(results,
            (std::vector<DeliveryResult> {
                DeliveryResult(DeliveryStatus::acked, false, std::nullopt, proofAbsent),
                DeliveryResult(DeliveryStatus::acked, false, std::nullopt, proofValid),
                DeliveryResult(DeliveryStatus::failed, false, Routing::NO_ROUTE, proofAbsent) }));
        expectIdle();
    }

    TEST_F(SendQueueTest, ResetResolvesEveryStageAndTheNextPacketGoesOutNormally)
    {
        quint32 awaitedId = 0, inFlightId = 0;
        auto awaited = send(true, &awaitedId);
        status(awaitedId);
        auto inFlight = send(true, &inFlightId);
        auto queued = send(true);
        ASSERT_EQ(radio.writes.size(), 2u);
        ASSERT_EQ(queue.awaitingCount(), 1);
        ASSERT_EQ(queue.inFlightId(), inFlightId);
        ASSERT_EQ(queue.queuedCount(), 1);

        queue.reset();

        // Checked before any settle(): reset() itself must resolve the futures, without help from
        // the event loop.
        ASSERT_TRUE(awaited.isFinished() && inFlight.isFinished() && queued.isFinished());
        EXPECT_EQ(outcome(awaited), DeliveryResult(DeliveryStatus::disconnected, true));
        EXPECT_EQ(outcome(inFlight), DeliveryResult(DeliveryStatus::disconnected, false));
        EXPECT_EQ(outcome(queued), DeliveryResult(DeliveryStatus::disconnected, false));
        expectIdle(); // the 5-second wait and the acknowledgement timer are gone
        // Gives a sender loop woken by the reset its chance to run; it must end there and not go
        // on to the queued packet.
        settle();
        EXPECT_EQ(radio.writes.size(), 2u); // the queued packet was never written

        // Late answers about the old packets change nothing.
        status(inFlightId);
        reply(awaitedId, Routing::NONE);
        EXPECT_EQ(outcome(awaited), DeliveryResult(DeliveryStatus::disconnected, true));

        quint32 nextId = 0;
        auto next = send(false, &nextId);
        ASSERT_EQ(radio.writes.size(), 3u);
        // Still at 0 ms. Had the old packet's 5-second wait survived the reset, this write would
        // not have happened until 5000 ms.
        EXPECT_EQ(radio.writes.back().atMs, 0);
        status(nextId);
        EXPECT_EQ(outcome(next), DeliveryResult(DeliveryStatus::acked));
        EXPECT_EQ(clock.monotonicMs(), 0);
        expectIdle();
    }

    TEST_F(SendQueueTest, ResetDuringAWriteThatNeverCompletesDoesNotHoldUpLaterPackets)
    {
        radio.holding = true;
        auto stuck = send(true);
        // Resolves the future while the write itself stays suspended at its gate, since the queue
        // has no way to finish it.
        queue.reset();
        EXPECT_EQ(outcome(stuck), DeliveryResult(DeliveryStatus::disconnected));

        // Affects new writes only; the first gate remains closed.
        radio.holding = false;
        quint32 id = 0;
        auto next = send(false, &id);
        ASSERT_EQ(radio.writes.size(), 1u);
        EXPECT_EQ(queue.inFlightId(), id);

        // The old write finishing late must not disturb the packet now in flight.
        radio.gates.front().open(true);
        settle();
        EXPECT_EQ(queue.inFlightId(), id);
        EXPECT_FALSE(next.isFinished());
        status(id);
        EXPECT_EQ(outcome(next), DeliveryResult(DeliveryStatus::acked));
        expectIdle();
    }

    TEST_F(SendQueueTest, RoutingErrorsMapToTheirTexts)
    {
        const std::pair<Routing::Error, const char16_t*> table[] = {
            { Routing::NONE, u"acked" },
            { Routing::NO_ROUTE, u"failed(NO_ROUTE)" },
            { Routing::GOT_NAK, u"failed(GOT_NAK)" },
            { Routing::TIMEOUT, u"failed(TIMEOUT)" },
            { Routing::NO_INTERFACE, u"failed(NO_INTERFACE)" },
            { Routing::MAX_RETRANSMIT, u"failed(MAX_RETRANSMIT)" },
            { Routing::NO_CHANNEL, u"failed(NO_CHANNEL)" },
            { Routing::TOO_LARGE, u"failed(TOO_LARGE)" },
            { Routing::NO_RESPONSE, u"failed(NO_RESPONSE)" },
            { Routing::DUTY_CYCLE_LIMIT, u"failed(DUTY_CYCLE_LIMIT)" },
            { Routing::BAD_REQUEST, u"failed(BAD_REQUEST)" },
            { Routing::NOT_AUTHORIZED, u"failed(NOT_AUTHORIZED)" },
            { Routing::PKI_FAILED, u"failed(PKI_FAILED)" },
            { Routing::PKI_UNKNOWN_PUBKEY, u"failed(PKI_UNKNOWN_PUBKEY)" },
            { Routing::ADMIN_BAD_SESSION_KEY, u"failed(ADMIN_BAD_SESSION_KEY)" },
            { Routing::ADMIN_PUBLIC_KEY_UNAUTHORIZED, u"failed(ADMIN_PUBLIC_KEY_UNAUTHORIZED)" },
            { Routing::RATE_LIMIT_EXCEEDED, u"failed(RATE_LIMIT_EXCEEDED)" },
            { Routing::PKI_SEND_FAIL_PUBLIC_KEY, u"failed(PKI_SEND_FAIL_PUBLIC_KEY)" },
        };
        // Makes the test fail when the schema gains an error that has no row here.
        EXPECT_EQ(std::size(table), size_t(proto::enumValues<Routing::Error>().size()));

        for (const auto& [error, text] : table) {
            SCOPED_TRACE(proto::nameOf(error).toStdString());
            quint32 id = 0;
            auto future = send(true, &id);
            status(id);
            queue.onFromRadio(routingMessage(id, error, proofValid));
            // No settle() needed: a reply to a packet already awaiting its acknowledgement
            // resolves the future inside onFromRadio().
            ASSERT_TRUE(future.isFinished());
            const DeliveryResult result = future.result();
            EXPECT_EQ(result.toString(), QString::fromUtf16(text));
            // NONE is reported as the absence of an error, not as an error with that value.
            EXPECT_EQ(result.error(), error == Routing::NONE ? std::nullopt : std::optional(error));
            EXPECT_EQ(result.ackProof(), proofValid);
            EXPECT_FALSE(result.sent());
        }
        expectIdle();
    }

    // A newer firmware's error number is missing from the schema's list; the closed enum would
    // read it as NONE, yet it is a failure that carries its number.
    TEST_F(SendQueueTest, UnlistedRoutingErrorIsAFailureWithItsNumber)
    {
        quint32 id = 0;
        auto future = send(true, &id);
        status(id);
        // The error number is the second byte: 0x63 is 99, the value the result has to carry
        // unchanged.
        queue.onFromRadio(routingMessage(id, test::fromHex("18 63"), proofValid));
        ASSERT_TRUE(future.isFinished());
        const DeliveryResult result = future.result();
        EXPECT_EQ(result.status(), DeliveryStatus::failed);
        ASSERT_TRUE(result.error());
        EXPECT_EQ(int(*result.error()), 99);
        EXPECT_EQ(result.toString(), u"failed(99)"_s);
        EXPECT_EQ(result.ackProof(), proofValid);
        expectIdle();
    }

    TEST_F(SendQueueTest, KeepsAGivenIdAndAssignsAFreshOneOtherwise)
    {
        MeshPacket given;
        given.set_id(77);
        queue.enqueue(given);
        EXPECT_EQ(given.id(), 77u);
        EXPECT_EQ(lastWrittenId(), 77u);

        MeshPacket fresh;
        queue.enqueue(fresh); // the caller's own packet receives the id
        // The id is assigned at enqueue time: this packet is still waiting behind 77, which has
        // had no queue status yet.
        EXPECT_GE(fresh.id(), 1u);
        EXPECT_LE(fresh.id(), SendQueue::maxPacketId);
        // Accepting 77 frees the radio, and the write that follows must carry the same id the
        // caller was given.
        status(77);
        EXPECT_EQ(lastWrittenId(), fresh.id());
    }

    TEST_F(SendQueueTest, NextIdSkipsZeroAndPendingIds)
    {
        std::deque<quint32> script;
        VirtualClock ownClock;
        QueuedRadio ownRadio(ownClock);
        SendQueue scripted(ownClock, ownRadio.sendFunction(), [&] {
            // Once the script runs out the source returns 5 forever, which is the pending id
            // below.
            const quint32 value = script.empty() ? 5 : script.front();
            if (!script.empty())
                script.pop_front();
            return value;
        });
        MeshPacket waiting;
        waiting.set_id(5);
        waiting.set_want_ack(true);
        // Gets no queue status, so it stays in flight and keeps 5 taken for the rest of the test.
        scripted.enqueue(waiting);

        // 0, the pending 5, the pending 5 again in the high bit's shadow, then a free one.
        script = { 0, 5, 0x80000005, 0x80000000, 9 };
        // With the high bit dropped 0x80000005 becomes 5 and 0x80000000 becomes 0, so the first
        // four values are all unusable and 9 is the first to pass.
        EXPECT_EQ(scripted.nextId(), 9u);
        // An empty script shows that each unusable value was drawn and passed over.
        EXPECT_TRUE(script.empty());

        // A source that only repeats the pending id still yields a free one.
        EXPECT_EQ(scripted.nextId(), 6u);
    }

    TEST_F(SendQueueTest, NextIdWithTheSystemSourceStaysInRange)
    {
        // Built without an id source, so the queue's own default one is tested. The range is all
        // that can be checked, as the values are not known in advance.
        SendQueue real(clock, radio.sendFunction());
        for (int i = 0; i < 1000; ++i) {
            const quint32 id = real.nextId();
            ASSERT_GE(id, 1u);
            ASSERT_LE(id, SendQueue::maxPacketId);
        }
    }

    TEST_F(SendQueueTest, TimerFinishesOnlyItsOwnPacketWhenACallerReusesAnId)
    {
        auto first = send(true, nullptr, 7);
        status(7);
        clock.advance(100s);
        auto second = send(true, nullptr, 7);
        status(7);
        // Two packets under one id are kept as separate entries; the second does not replace the
        // first.
        EXPECT_EQ(queue.awaitingCount(), 2);

        // Now at 300 s. The first was accepted at 0 s and ends here; the second was accepted at
        // 100 s and has until 400 s. A timer that looked its packet up by id alone could end the
        // wrong one.
        clock.advance(200s); // the first packet's time is up, the second's is not
        EXPECT_EQ(outcome(first), DeliveryResult(DeliveryStatus::timeout));
        EXPECT_FALSE(second.isFinished());
        EXPECT_EQ(queue.awaitingCount(), 1);

        reply(7, Routing::NONE, proofValid);
        EXPECT_EQ(outcome(second),
            DeliveryResult(DeliveryStatus::acked, false, std::nullopt, proofValid));
        expectIdle();
    }

    TEST_F(SendQueueTest, RepliesUnderAReusedIdAnswerTheOldestFirst)
    {
        auto first = send(true, nullptr, 7);
        status(7);
        auto second = send(true, nullptr, 7);
        status(7);
        // Both packets wait under id 7, and a reply cannot say which it means, so the one sent
        // first takes it.
        reply(7, Routing::NO_ROUTE);
        EXPECT_EQ(outcome(first),
            DeliveryResult(DeliveryStatus::failed, false, Routing::NO_ROUTE, proofAbsent));
        EXPECT_FALSE(second.isFinished());
        reply(7, Routing::NONE);
        EXPECT_EQ(outcome(second),
            DeliveryResult(DeliveryStatus::acked, false, std::nullopt, proofAbsent));
        expectIdle();
    }

    TEST_F(SendQueueTest, ContinuationMaySendAgainWhileTheQueueResets)
    {
        auto awaited = send(true);
        status(lastWrittenId());
        QFuture<DeliveryResult> resent;
        // A continuation attached without a context runs where the future is finished, so this
        // send enters the queue from inside reset().
        awaited.then([&](const DeliveryResult&) { resent = send(false); });

        queue.reset();
        settle();
        // The new packet must belong to the fresh round: were it swept up with the old ones, it
        // would be resolved as disconnected and never written.
        ASSERT_EQ(radio.writes.size(), 2u);
        EXPECT_EQ(queue.inFlightId(), lastWrittenId());
        status(lastWrittenId());
        EXPECT_EQ(outcome(resent), DeliveryResult(DeliveryStatus::acked));
        expectIdle();
    }

    TEST(SendQueueLifetimeTest, DestroyingTheQueueResolvesEverySend)
    {
        VirtualClock clock;
        QueuedRadio radio(clock);
        // Declared outside the block so that the results can be read after the queue is gone.
        QFuture<DeliveryResult> awaited, inFlight, resent;
        {
            SendQueue queue(clock, radio.sendFunction());
            MeshPacket first, second;
            first.set_want_ack(true);
            awaited = queue.enqueue(first);
            meshtastic::QueueStatus status;
            status.set_mesh_packet_id(first.id());
            queue.onQueueStatus(status);
            // Moves the first packet on to awaiting its acknowledgement, which leaves the radio
            // free for the second.
            settle();
            inFlight = queue.enqueue(second);
            // A caller that sends again from its continuation while the queue goes away.
            inFlight.then([&](const DeliveryResult&) {
                MeshPacket third;
                // Runs inside the destructor, so the queue can no longer send. It has to hand back
                // a future that is already resolved or that the destructor still resolves;
                // otherwise the caller would wait forever.
                resent = queue.enqueue(third);
            });
        }
        EXPECT_EQ(outcome(awaited), DeliveryResult(DeliveryStatus::disconnected, true));
        EXPECT_EQ(outcome(inFlight), DeliveryResult(DeliveryStatus::disconnected));
        EXPECT_EQ(outcome(resent), DeliveryResult(DeliveryStatus::disconnected));
        settle(); // the wake-ups still posted find their sender loops ended already
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

    // The queue goes away with sends waiting at every stage and no event loop turning afterwards
    // (the application closing): each send fails at once, and each sender loop ends inside the
    // destructor rather than waiting for a wake-up that never comes; under the sanitizer a loop
    // left suspended fails the test as a leak of its frame, its packet and its promise. A loop
    // waiting for a write ends when the write does, touching nothing of the queue.
    TEST(SendQueueLifetimeTest, DestroyingTheQueueEndsEverySenderLoopAtOnce)
    {
        VirtualClock clock;
        QueuedRadio radio(clock);
        // Held by pointer so that the test picks the moment of destruction while the clock and the
        // radio live on.
        auto queue = std::make_unique<SendQueue>(clock, radio.sendFunction());
        const auto enqueue = [&](bool wantAck) {
            MeshPacket packet;
            packet.set_want_ack(wantAck);
            return queue->enqueue(packet);
        };
        // Leaves out settle() on purpose: the wake-up it posts stays pending unless the test runs
        // it.
        const auto accept = [&](quint32 id) {
            meshtastic::QueueStatus status;
            status.set_mesh_packet_id(id);
            queue->onQueueStatus(status);
        };

        // A round whose write never completes while the queue lives.
        radio.holding = true;
        QFuture<DeliveryResult> writing = enqueue(false);
        // Resolves the future, but the sender loop stays suspended on the held write and outlives
        // this round.
        queue->reset();
        radio.holding = false;

        // A round with a packet awaiting its acknowledgement and a loop waiting for the queue
        // status of the next; the reset's wake-up of that loop stays posted.
        QFuture<DeliveryResult> awaited = enqueue(true);
        // Only this packet is counted, as the held write has not been recorded.
        ASSERT_EQ(radio.writes.size(), 1u);
        accept(radio.writes.back().packet.id());
        settle();
        ASSERT_EQ(queue->awaitingCount(), 1);
        QFuture<DeliveryResult> accepting = enqueue(true);
        ASSERT_EQ(radio.writes.size(), 2u);
        queue->reset();

        // The current round: a loop waiting for a queue status, the queue status already in
        // with its wake-up posted, and a packet behind it.
        QFuture<DeliveryResult> answered = enqueue(false);
        ASSERT_EQ(radio.writes.size(), 3u);
        // With no settle() after it, the acceptance is known to the queue but not yet acted on by
        // the loop, so the next packet has to queue up behind this one.
        accept(radio.writes.back().packet.id());
        QFuture<DeliveryResult> queued = enqueue(false);
        ASSERT_EQ(queue->queuedCount(), 1);

        // This is the smart pointer's reset() and destroys the queue, unlike the queue->reset()
        // calls above, which only start a new round.
        queue.reset();
        EXPECT_EQ(outcome(writing), DeliveryResult(DeliveryStatus::disconnected));
        EXPECT_EQ(outcome(awaited), DeliveryResult(DeliveryStatus::disconnected, true));
        EXPECT_EQ(outcome(accepting), DeliveryResult(DeliveryStatus::disconnected));
        // Disconnected despite the accepted status, because the loop had not yet run to turn that
        // status into a result.
        EXPECT_EQ(outcome(answered), DeliveryResult(DeliveryStatus::disconnected));
        EXPECT_EQ(outcome(queued), DeliveryResult(DeliveryStatus::disconnected));
        EXPECT_EQ(clock.pendingTimers(), 0);

        // The old write completes after the queue is gone.
        ASSERT_EQ(radio.gates.size(), 1u);
        // Resumes a coroutine that belongs to the radio, which is still alive. Its write joins the
        // three recorded earlier, making four.
        radio.gates.front().open(true);
        EXPECT_EQ(radio.writes.size(), 4u);
        // No settle(): nothing may depend on the event loop turning again.
    }

} // namespace
} // namespace korvane
