#include "core/radio/send_queue.h"

#include "core/proto/message_codec.h"
#include "core/proto/routing_error.h"

#include <QCoreApplication>
#include <QPromise>
#include <QRandomGenerator>

#include <coroutine>
#include <utility>

namespace korvane {

// One send from enqueue to its result.
struct SendQueue::Pending {
    meshtastic::MeshPacket packet;
    QPromise<DeliveryResult> result;
    TimerPtr ackTimer;
    // A routing reply that came while the packet still waited for its queue status.
    std::optional<DeliveryResult> keptReply;
    bool finished = false;
};

// The radio's verdict on the packet in flight: set once, by its queue status, by the end of the
// wait (accepted) or by a reset (not accepted).
struct SendQueue::Acceptance {
    std::optional<bool> accepted;
    std::coroutine_handle<> waiter;
    TimerPtr timer;
};

// Suspends the sender loop until the acceptance is decided or the wait runs out.
class SendQueue::AcceptanceAwaiter {
public:
    AcceptanceAwaiter(Clock& clock, std::shared_ptr<Acceptance> acceptance)
        : m_clock(clock)
        , m_acceptance(std::move(acceptance))
    {
    }

    bool await_ready() const noexcept { return m_acceptance->accepted.has_value(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_acceptance->waiter = handle;
        // Weak, since the acceptance owns the timer that holds this callback.
        std::weak_ptr<Acceptance> weak = m_acceptance;
        m_acceptance->timer = m_clock.singleShot(queueStatusWait, [weak] {
            if (const auto acceptance = weak.lock())
                complete(acceptance, true); // silence counts as acceptance
        });
    }

    bool await_resume() const noexcept { return m_acceptance->accepted.value_or(false); }

private:
    Clock& m_clock;
    std::shared_ptr<Acceptance> m_acceptance;
};

namespace {

    DeliveryResult routingResult(
        meshtastic::Routing_Error error, meshtastic::MeshPacket_AckProofStatus ackProof)
    {
        if (error == meshtastic::Routing::NONE)
            return DeliveryResult(DeliveryStatus::acked, false, std::nullopt, ackProof);
        return DeliveryResult(DeliveryStatus::failed, false, error, ackProof);
    }

} // namespace

SendQueue::SendQueue(Clock& clock, SendFunction send, RandomSource random)
    : m_clock(clock)
    , m_send(std::move(send))
    , m_random(std::move(random))
    , m_alive(std::make_shared<bool>(true))
{
    if (!m_random)
        m_random = [] { return QRandomGenerator::system()->generate(); };
}

SendQueue::~SendQueue()
{
    *m_alive = false;
    reset();
    // reset() resumes the loops from the event loop; the queue's owner may be going away with
    // that loop (the application closing, a test ending), and a loop never resumed would keep
    // its frame, its packet and its promise for ever. Each one is woken here instead: it sees
    // that the queue is gone and ends without touching it. The posted wake-ups then find no
    // waiter.
    for (const std::weak_ptr<Acceptance>& weak : std::exchange(m_acceptances, {})) {
        if (const std::shared_ptr<Acceptance> acceptance = weak.lock()) {
            complete(acceptance, false);
            if (const auto waiter = std::exchange(acceptance->waiter, nullptr))
                waiter.resume();
        }
    }
}

quint32 SendQueue::nextId()
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const quint32 id = m_random() & maxPacketId;
        if (id != 0 && !m_pendingIds.contains(id))
            return id;
    }
    // Only a broken or scripted source repeats itself this often: walk on to the next free id.
    quint32 id = m_random() & maxPacketId;
    do
        id = id % maxPacketId + 1;
    while (m_pendingIds.contains(id));
    return id;
}

QFuture<DeliveryResult> SendQueue::enqueue(meshtastic::MeshPacket& packet)
{
    if (packet.id() == 0)
        packet.set_id(nextId());
    if (!*m_alive) // a continuation run by the destructor sends again: nobody is left to write it
        return QtFuture::makeReadyFuture(DeliveryResult(DeliveryStatus::disconnected));
    auto pending = std::make_shared<Pending>();
    pending->packet = packet;
    pending->result.start();
    QFuture<DeliveryResult> future = pending->result.future();
    ++m_pendingIds[packet.id()];
    m_queue.push_back(std::move(pending));
    if (!m_pumping)
        pump(); // runs until its first wait, then carries on by itself
    return future;
}

void SendQueue::onQueueStatus(const meshtastic::QueueStatus& status)
{
    if (!m_inFlight || !m_accepted || m_accepted->accepted)
        return;
    if (status.mesh_packet_id() != m_inFlight->packet.id())
        return;
    complete(m_accepted, status.res() == 0);
}

void SendQueue::onRouting(quint32 requestId, meshtastic::Routing_Error error,
    meshtastic::MeshPacket_AckProofStatus ackProof)
{
    const DeliveryResult result = routingResult(error, ackProof);
    const auto it = m_awaiting.lower_bound(requestId);
    if (it != m_awaiting.end() && it->first == requestId) {
        const std::shared_ptr<Pending> pending = it->second;
        m_awaiting.erase(it);
        finish(*pending, result);
        return;
    }
    // The radio may answer before its queue status arrives or the wait runs out; dropping the
    // reply here would turn a delivered packet into a timeout minutes later.
    if (m_inFlight && m_inFlight->packet.id() == requestId && !m_inFlight->finished
        && !m_inFlight->keptReply)
        m_inFlight->keptReply = result;
}

void SendQueue::onFromRadio(const meshtastic::FromRadio& message)
{
    switch (message.payload_variant_case()) {
    case meshtastic::FromRadio::kQueueStatus:
        onQueueStatus(message.queue_status());
        return;
    case meshtastic::FromRadio::kPacket:
        break;
    default:
        return;
    }
    const meshtastic::MeshPacket& packet = message.packet();
    if (packet.payload_variant_case() != meshtastic::MeshPacket::kDecoded)
        return;
    const meshtastic::Data& data = packet.decoded();
    if (data.portnum() != meshtastic::ROUTING_APP || data.request_id() == 0)
        return;
    const std::string& payload = data.payload();
    const auto routing = proto::tryFromBuffer<meshtastic::Routing>(
        QByteArrayView(payload.data(), qsizetype(payload.size())));
    if (!routing)
        return;
    // Not error_reason(): it reads a number missing from the schema's list as NONE.
    onRouting(data.request_id(), proto::routingError(*routing), packet.ack_proof_status());
}

void SendQueue::reset()
{
    // Detach everything first: finishing a result runs its continuations, which may already
    // enqueue the next packet into the fresh, empty queue.
    const std::shared_ptr<Pending> inFlight = std::exchange(m_inFlight, nullptr);
    const std::shared_ptr<Acceptance> accepted = std::exchange(m_accepted, nullptr);
    const auto queued = std::exchange(m_queue, {});
    const auto awaiting = std::exchange(m_awaiting, {});
    ++m_round;
    m_pumping = false;

    if (inFlight)
        finish(*inFlight, DeliveryResult(DeliveryStatus::disconnected));
    complete(accepted, false); // the old loop must not wait out its queue-status time
    for (const auto& pending : queued)
        finish(*pending, DeliveryResult(DeliveryStatus::disconnected));
    for (const auto& entry : awaiting)
        finish(*entry.second, DeliveryResult(DeliveryStatus::disconnected, true));
}

int SendQueue::queuedCount() const { return int(m_queue.size()); }

int SendQueue::awaitingCount() const { return int(m_awaiting.size()); }

std::optional<quint32> SendQueue::inFlightId() const
{
    if (!m_inFlight)
        return std::nullopt;
    return m_inFlight->packet.id();
}

QCoro::Task<> SendQueue::pump()
{
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 round = m_round;
    // Whether this loop still owns the queue: the queue exists and no reset began a new round.
    const auto current = [this, &alive, round] { return *alive && m_round == round; };
    m_pumping = true;
    try {
        while (current() && !m_queue.empty()) {
            const std::shared_ptr<Pending> pending = m_queue.front();
            m_queue.pop_front();
            m_inFlight = pending;
            m_accepted = std::make_shared<Acceptance>();
            const std::shared_ptr<Acceptance> acceptance = m_accepted;
            std::erase_if(m_acceptances, [](const auto& weak) { return weak.expired(); });
            m_acceptances.push_back(acceptance);

            meshtastic::ToRadio message;
            *message.mutable_packet() = pending->packet;
            bool written = false;
            try {
                co_await m_send(std::move(message));
                written = true;
            } catch (...) {
                // Whatever the reason, the packet did not reach the radio.
            }
            if (!current())
                co_return;
            if (!written) {
                m_inFlight.reset();
                m_accepted.reset();
                finish(*pending, DeliveryResult(DeliveryStatus::disconnected));
                continue;
            }

            const bool accepted = co_await AcceptanceAwaiter(m_clock, acceptance);
            if (!current())
                co_return;
            m_inFlight.reset();
            m_accepted.reset();

            if (pending->finished)
                continue;
            if (!accepted) {
                finish(*pending, DeliveryResult(DeliveryStatus::rejected));
            } else if (!pending->packet.want_ack()) {
                finish(*pending, DeliveryResult(DeliveryStatus::acked));
            } else if (pending->keptReply) {
                finish(*pending, *pending->keptReply);
            } else {
                awaitAcknowledgement(pending);
            }
        }
    } catch (...) {
        if (current())
            m_pumping = false;
        throw;
    }
    if (current())
        m_pumping = false;
}

void SendQueue::awaitAcknowledgement(const std::shared_ptr<Pending>& pending)
{
    m_awaiting.emplace(pending->packet.id(), pending);
    std::weak_ptr<Pending> weak = pending;
    pending->ackTimer = m_clock.singleShot(acknowledgementWait, [this, weak] {
        const std::shared_ptr<Pending> own = weak.lock();
        // Only this timer's own packet, and only while it still waits: another packet under the
        // same id keeps its entry.
        if (own && takeAwaiting(*own))
            finish(*own, DeliveryResult(DeliveryStatus::timeout));
    });
}

bool SendQueue::takeAwaiting(const Pending& pending)
{
    auto [it, end] = m_awaiting.equal_range(pending.packet.id());
    for (; it != end; ++it) {
        if (it->second.get() == &pending) {
            m_awaiting.erase(it);
            return true;
        }
    }
    return false;
}

void SendQueue::finish(Pending& pending, const DeliveryResult& result)
{
    pending.ackTimer.reset();
    if (pending.finished)
        return;
    pending.finished = true;
    const auto ids = m_pendingIds.find(pending.packet.id());
    if (ids != m_pendingIds.end() && --ids->second <= 0)
        m_pendingIds.erase(ids);
    pending.result.addResult(result);
    pending.result.finish();
}

void SendQueue::complete(const std::shared_ptr<Acceptance>& acceptance, bool accepted)
{
    if (!acceptance || acceptance->accepted)
        return;
    acceptance->accepted = accepted;
    acceptance->timer.reset();
    if (!acceptance->waiter)
        return;
    const auto resume = [acceptance] {
        if (const auto waiter = std::exchange(acceptance->waiter, nullptr))
            waiter.resume();
    };
    // The loop goes on from the event loop, not inside the caller: a queue status arrives in the
    // middle of the session's frame handling, and a reset must finish before the loop looks at
    // the queue again.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, resume, Qt::QueuedConnection);
    else
        resume();
}

} // namespace korvane
