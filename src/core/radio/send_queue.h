#pragma once

#include "core/async/clock.h"
#include "core/radio/delivery_result.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QCoroTask>
#include <QFuture>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace korvane {

// Turns every outgoing mesh packet into exactly one DeliveryResult. Packets are written to the
// radio one at a time; after each write the queue waits up to queueStatusWait for the radio's
// queue status about that packet (silence counts as acceptance), and packets that want an
// acknowledgement then wait, all at the same time, up to acknowledgementWait for the routing reply
// that names them. Nothing is retried and nothing raises: a lost link is a result too.
//
// Lives on the UI thread. The sender loop is a coroutine; a queue status or a reset never runs it
// from inside the caller but resumes it from the event loop. A reset starts a new round: a loop
// still suspended in an old round wakes up, sees that and ends, so a write that never completes
// cannot hold up the packets sent after the reset.
class KORVANE_APP_EXPORT SendQueue {
public:
    // Writes one message to the radio; completes once written and raises when it could not be.
    using SendFunction = std::function<QCoro::Task<void>(meshtastic::ToRadio)>;
    // Uniformly distributed 32-bit values, the raw material of packet ids.
    using RandomSource = std::function<quint32()>;

    static constexpr std::chrono::milliseconds queueStatusWait { 5000 };
    static constexpr std::chrono::milliseconds acknowledgementWait { 300000 };
    static constexpr quint32 maxPacketId = 0x7FFFFFFF;

    // Without a random source the ids come from the system's secure generator.
    SendQueue(Clock& clock, SendFunction send, RandomSource random = {});
    // Resolves whatever is still unresolved as after a reset, and ends every sender loop that
    // waits for a queue status (of this round or an older one) before returning, so that none is
    // left suspended for an event loop that may never run again. A loop waiting for a write
    // ends when the write ends.
    ~SendQueue();
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // A packet id drawn uniformly from 1 to maxPacketId, never 0 and never the id of a packet that
    // is still queued, in flight or waiting for its acknowledgement.
    quint32 nextId();

    // Queues the packet. A packet whose id is 0 gets nextId() written into `packet` itself, so the
    // caller sees the id; a non-zero id is kept. The future resolves exactly once and never holds
    // an exception.
    QFuture<DeliveryResult> enqueue(meshtastic::MeshPacket& packet);

    // The radio's answer about a written packet; only the one in flight and not yet answered is
    // affected, anything else is ignored.
    void onQueueStatus(const meshtastic::QueueStatus& status);

    // A routing reply naming `requestId`. Resolves the packet waiting for it; a reply for the
    // packet still in flight is kept and applied when its queue-status wait ends; anything else is
    // ignored.
    void onRouting(quint32 requestId, meshtastic::Routing_Error error,
        meshtastic::MeshPacket_AckProofStatus ackProof);

    // Hands the queue what concerns it in one received message: a queue status, or a routing
    // reply (a decoded packet on the routing port with a request id). A routing payload that does
    // not decode is dropped; its packet then resolves by its time limit.
    void onFromRadio(const meshtastic::FromRadio& message);

    // The link went down: the packet in flight and every queued one resolve disconnected with
    // `sent` false, every packet waiting for its acknowledgement disconnected with `sent` true.
    // Afterwards the queue is empty and the next packet is sent normally.
    void reset();

    // Packets not yet written.
    int queuedCount() const;
    // Packets written, accepted and waiting for their routing reply.
    int awaitingCount() const;
    // The id of the packet written and waiting for its queue status.
    std::optional<quint32> inFlightId() const;

private:
    struct Pending;
    struct Acceptance;
    class AcceptanceAwaiter;

    QCoro::Task<> pump();
    void awaitAcknowledgement(const std::shared_ptr<Pending>& pending);
    bool takeAwaiting(const Pending& pending);
    void finish(Pending& pending, const DeliveryResult& result);
    static void complete(const std::shared_ptr<Acceptance>& acceptance, bool accepted);

    Clock& m_clock;
    SendFunction m_send;
    RandomSource m_random;
    std::deque<std::shared_ptr<Pending>> m_queue;
    // Keyed by packet id; a caller may reuse an id that is still awaited, so one id can hold
    // several packets, answered oldest first.
    std::multimap<quint32, std::shared_ptr<Pending>> m_awaiting;
    std::shared_ptr<Pending> m_inFlight;
    std::shared_ptr<Acceptance> m_accepted;
    // Every acceptance a sender loop may still wait on, this round's and older ones (expired
    // entries are dropped as new ones come); the destructor wakes their loops.
    std::vector<std::weak_ptr<Acceptance>> m_acceptances;
    // How many unresolved packets carry each id, so that nextId() can avoid them.
    std::unordered_map<quint32, int> m_pendingIds;
    bool m_pumping = false;
    // Raised by every reset; a sender loop of an older round stops at its next step.
    quint64 m_round = 0;
    // Cleared on destruction; read by a sender loop that resumes after the queue is gone.
    std::shared_ptr<bool> m_alive;
};

} // namespace korvane
