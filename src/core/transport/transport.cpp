#include "core/transport/transport.h"

#include "core/transport/pending_wait.h"

namespace korvane {

Transport::Transport(QObject* parent)
    : QObject(parent)
{
}

Transport::~Transport() = default;

void Transport::postFromRadio(QByteArray frame)
{
    QMetaObject::invokeMethod(
        this, [this, frame = std::move(frame)] { Q_EMIT fromRadio(frame); }, Qt::QueuedConnection);
}

void Transport::postLog(NodeLogChunk chunk)
{
    QMetaObject::invokeMethod(
        this, [this, chunk = std::move(chunk)] { Q_EMIT logs(chunk); }, Qt::QueuedConnection);
}

bool Transport::finish(const QString& reason)
{
    if (m_closed)
        return false;
    m_closed = true;
    m_closeReason = reason;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closedDelivered = true;
            Q_EMIT closed(m_closeReason);
        },
        Qt::QueuedConnection);
    return true;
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
