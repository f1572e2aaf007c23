#include "core/transport/transport.h"

#include "core/transport/pending_wait.h"

#include <QPointer>

namespace korvane {

namespace {

    // Events delivered in one turn of the event loop at most; the rest follow in the next turn.
    constexpr int eventsPerTurn = 256;

} // namespace

Transport::Transport(QObject* parent)
    : QObject(parent)
{
}

Transport::~Transport() = default;

void Transport::postFromRadio(QByteArray frame) { post({ std::move(frame), std::nullopt, false }); }

void Transport::postLog(NodeLogChunk chunk) { post({ {}, std::move(chunk), false }); }

bool Transport::finish(const QString& reason)
{
    if (m_closed)
        return false;
    m_closed = true;
    m_closeReason = reason;
    // Behind what was read before the end, so that a paused consumer still gets all of it.
    post({ {}, std::nullopt, true });
    return true;
}

void Transport::setReceivePaused(bool paused)
{
    if (paused == m_receivePaused)
        return;
    m_receivePaused = paused;
    if (!paused && !m_events.empty() && !m_deliveryPosted) {
        m_deliveryPosted = true;
        QMetaObject::invokeMethod(this, &Transport::deliver, Qt::QueuedConnection);
    }
    receivePausedChanged();
}

void Transport::post(Event event)
{
    m_events.push_back(std::move(event));
    if (m_deliveryPosted || m_receivePaused)
        return;
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(this, &Transport::deliver, Qt::QueuedConnection);
}

void Transport::deliver()
{
    m_deliveryPosted = false;
    // A listener may pause receiving, or close or even delete the transport, from its slot.
    const QPointer<Transport> self(this);
    for (int delivered = 0; !m_events.empty() && !m_receivePaused; ++delivered) {
        if (delivered == eventsPerTurn) {
            m_deliveryPosted = true;
            QMetaObject::invokeMethod(this, &Transport::deliver, Qt::QueuedConnection);
            return;
        }
        Event event = std::move(m_events.front());
        m_events.pop_front();
        if (event.log) {
            Q_EMIT logs(*event.log);
        } else if (event.closed) {
            m_closedDelivered = true;
            Q_EMIT closed(m_closeReason);
        } else {
            Q_EMIT fromRadio(event.frame);
        }
        if (!self)
            return;
    }
}

QCoro::Task<QString> Transport::waitClosed()
{
    if (m_closedDelivered)
        co_return m_closeReason;
    PendingWait<QString> wait;
    QObject::connect(this, &Transport::closed, wait.context(),
        [&wait](const QString& reason) { wait.settle(reason); });
    QObject::connect(
        this, &QObject::destroyed, wait.context(), [&wait] { wait.settle(QString()); });
    co_return co_await wait;
}

} // namespace korvane
