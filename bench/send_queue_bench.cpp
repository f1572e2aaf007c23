// Throughput of the send queue when the radio answers at once: every packet wants an
// acknowledgement, its queue status comes right after the write and its routing reply right after
// that. Each run also checks that nothing is left behind: no queued, in-flight or awaited entry
// and no running timer.

#include "core/async/virtual_clock.h"
#include "core/radio/send_queue.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace korvane;

constexpr int packetCount = 10000;

void sendQueueImmediateAnswers(benchmark::State& state)
{
    VirtualClock clock;
    std::vector<quint32> written;
    written.reserve(packetCount);
    std::mt19937 random(7);
    SendQueue queue(
        clock,
        [&written](meshtastic::ToRadio message) -> QCoro::Task<> {
            written.push_back(message.packet().id());
            co_return;
        },
        [&random] { return quint32(random()); });

    std::vector<QFuture<DeliveryResult>> futures;
    futures.reserve(packetCount);
    for (auto _ : state) {
        written.clear();
        futures.clear();
        for (int i = 0; i < packetCount; ++i) {
            meshtastic::MeshPacket packet;
            packet.set_to(0x0a0b0c0d);
            packet.set_want_ack(true);
            packet.mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
            packet.mutable_decoded()->set_payload("benchmark text");
            futures.push_back(queue.enqueue(packet));
        }
        for (size_t i = 0; i < written.size(); ++i) {
            const quint32 id = written[i];
            meshtastic::QueueStatus status;
            status.set_res(0);
            status.set_mesh_packet_id(id);
            queue.onQueueStatus(status);
            QCoreApplication::sendPostedEvents(); // the sender loop resumes and writes the next
            queue.onRouting(
                id, meshtastic::Routing::NONE, meshtastic::MeshPacket::ACK_PROOF_ABSENT);
        }

        state.PauseTiming();
        int acked = 0;
        for (const auto& future : futures)
            acked += future.isFinished() && future.result().status() == DeliveryStatus::acked;
        const int left = queue.queuedCount() + queue.awaitingCount() + (queue.inFlightId() ? 1 : 0);
        if (acked != packetCount || written.size() != size_t(packetCount) || left != 0
            || clock.pendingTimers() != 0) {
            state.SkipWithError("packets unresolved or entries/timers left behind");
            break;
        }
        state.counters["entriesLeft"] = left;
        state.counters["timersLeft"] = clock.pendingTimers();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * packetCount);
    state.counters["packets/s"]
        = benchmark::Counter(double(state.iterations()) * packetCount, benchmark::Counter::kIsRate);
}
BENCHMARK(sendQueueImmediateAnswers)->Unit(benchmark::kMillisecond);

} // namespace
