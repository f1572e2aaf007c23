/*
 * Carries framed messages over one QTcpSocket, turning its signals into awaitable steps.
 * connect(), send() and close() each suspend on a PendingWait that socket signals settle, with a
 * timer as well in connect() and close(). Incoming bytes go from readAvailable() through the
 * framer to the base class's event queue. m_open gates the stream handlers: until connect() sets
 * it they do nothing, so a failed attempt is reported by the exception alone. The transport or its
 * socket can vanish during a wait, so the coroutines hold QPointers or keep to locals afterwards.
 */
#include "core/transport/tcp_transport.h"

#include "core/transport/pending_wait.h"
#include "core/transport/transport_error.h"

#include <QTcpSocket>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {

namespace {

    // How long close() lets the socket flush what is still queued before dropping it.
    constexpr auto closeFlushLimit = 1s;

    // Gives fixed texts for the listed errors; any other error keeps the caller's fallback, which
    // is the socket's own errorString().
    QString socketErrorText(QAbstractSocket::SocketError error, const QString& fallback)
    {
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return u"соединение отклонено"_s;
        case QAbstractSocket::RemoteHostClosedError:
            return u"нода закрыла соединение"_s;
        case QAbstractSocket::HostNotFoundError:
            return u"узел не найден"_s;
        case QAbstractSocket::SocketTimeoutError:
            return u"истекло время ожидания"_s;
        case QAbstractSocket::NetworkError:
            return u"ошибка сети"_s;
        case QAbstractSocket::SocketAccessError:
            return u"нет доступа к сети"_s;
        case QAbstractSocket::SocketResourceError:
            return u"не хватает системных ресурсов"_s;
        default:
            return fallback;
        }
    }

    // Gone means the socket was destroyed or, in send(), also that it disconnected; TimedOut comes
    // from connect() only.
    enum class Outcome { Done, Failed, TimedOut, Gone };

    struct Step {
        Outcome outcome;
        // Filled for Failed only.
        QString text;
    };

} // namespace

TcpTransport::TcpTransport(QString host, int port, Clock& clock, QObject* parent)
    : Transport(parent)
    , m_host(std::move(host))
    , m_port(port)
    , m_clock(clock)
{
}

TcpTransport::~TcpTransport()
{
    // Our handlers must not run on a half-destroyed transport; a pending connect() or send()
    // hears of the socket's end through its own connections and fails.
    if (m_socket) {
        m_socket->disconnect(this);
        delete m_socket.data();
    }
}

// Hosts are joined, never filled in with chained arg(): a "%1" in a host (an IPv6 zone, a name
// announced on the LAN) would take the port and change the address.
QString TcpTransport::description() const
{
    return u"TCP "_s + m_host + u':' + QString::number(m_port);
}

StreamFramer& TcpTransport::framer()
{
    if (!m_framer) {
        m_framer.emplace([this](QByteArray frame) { postFromRadio(std::move(frame)); },
            [this](QByteArrayView text) { postLog(NodeLogText { QString::fromUtf8(text) }); });
    }
    return *m_framer;
}

QCoro::Task<void> TcpTransport::connect()
{
    // Checked before the cast to quint16 below, which would turn 65537 into port 1.
    if (m_port < 1 || m_port > 65535)
        throw TransportError(u"TCP: неверный порт %1 (допустимо от 1 до 65535)"_s.arg(m_port));
    if (isClosed())
        throw TransportError(u"TCP: соединение уже закрыто"_s);
    if (m_socket)
        throw TransportError(u"TCP: подключение уже выполнялось"_s);

    QPointer<TcpTransport> self(this);
    QPointer<QTcpSocket> socket = new QTcpSocket(this);
    socket->setReadBufferSize(readBufferLimit);
    m_socket = socket;
    // Stream handlers are wired from the start; they ignore the socket until the connect has
    // succeeded, and whatever arrived before that is read right after.
    QObject::connect(socket, &QIODevice::readyRead, this, [this] { readAvailable(); });
    QObject::connect(socket, &QAbstractSocket::disconnected, this, &TcpTransport::onDisconnected);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this, &TcpTransport::onSocketError);

    PendingWait<Step> wait;
    QObject::connect(socket, &QAbstractSocket::connected, wait.context(), [&wait] {
        wait.settle({ Outcome::Done, {} });
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, wait.context(),
        [&wait, socket](QAbstractSocket::SocketError error) {
            wait.settle({ Outcome::Failed, socketErrorText(error, socket->errorString()) });
        });
    QObject::connect(socket, &QObject::destroyed, wait.context(), [&wait] {
        wait.settle({ Outcome::Gone, {} });
    });
    TimerPtr limit = m_clock.singleShot(connectTimeLimit, [&wait] {
        wait.settle({ Outcome::TimedOut, {} });
    });

    socket->connectToHost(m_host, quint16(m_port));
    // close() or the destructor may run during this wait; both get rid of the socket, whose
    // destroyed signal then settles the wait as Gone.
    const Step step = co_await wait;
    limit.reset();

    // Must come before any use of a member, since the transport itself may have been deleted
    // meanwhile.
    if (!self)
        throw TransportError(u"TCP: подключение прервано"_s);
    // Done alone is not enough: close() may have taken the socket away between the connected
    // signal and this point.
    if (step.outcome == Outcome::Done && socket && m_socket == socket && !isClosed()) {
        // Turns off Nagle's algorithm, so small messages are not held back to be merged.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Set before reading, because readAvailable() returns at once while this is false.
        m_open = true;
        readAvailable();
        // A disconnect that came before m_open was set has been ignored by onDisconnected(), so it
        // is replayed here. connect() still succeeds, and the end arrives through `closed`.
        if (socket->state() != QAbstractSocket::ConnectedState)
            onDisconnected();
        co_return;
    }

    if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // With m_socket empty and finish() not called here, a failed attempt does not end the
    // transport or emit `closed`.
    if (m_socket == socket)
        m_socket = nullptr;
    const QString target = m_host + u':' + QString::number(m_port);
    switch (step.outcome) {
    case Outcome::TimedOut:
        // The two-argument arg() fills both places in one pass, so a "%2" inside the host stays as
        // it is. Host "radio" with port 4403 gives "TCP: radio:4403 не ответил за 10 с".
        throw TimeoutError(
            u"TCP: %1 не ответил за %2 с"_s.arg(target, QString::number(connectTimeLimit.count())));
    case Outcome::Failed:
        throw TransportError(u"TCP: не удалось подключиться к %1: %2"_s.arg(target, step.text));
    case Outcome::Done:
    case Outcome::Gone:
        break;
    }
    // Reached when the socket was destroyed, or when it connected but close() had already run.
    throw TransportError(u"TCP: подключение к %1 прервано"_s.arg(target));
}

// Completes when the socket's write queue has drained into the system, which does not mean that
// the peer has received the message.
QCoro::Task<void> TcpTransport::send(QByteArray message)
{
    if (isClosed())
        throw TransportError(u"TCP: соединение закрыто"_s);
    if (!m_open || !m_socket)
        throw TransportError(u"TCP: соединение не установлено"_s);
    if (message.size() > 0xFFFF)
        throw TransportError(u"TCP: сообщение длиннее 65535 байт"_s);

    QPointer<TcpTransport> self(this);
    QPointer<QTcpSocket> socket = m_socket;
    const QByteArray framed = StreamFramer::frame(message);
    if (socket->write(framed) != framed.size())
        throw TransportError(u"TCP: запись не удалась: "_s + socket->errorString());
    // Writes what the system accepts now without blocking; if that is everything, the loop below
    // is skipped.
    socket->flush();

    // A 100-byte message makes 104 framed bytes; if flush() passes on 60, 44 remain and the loop
    // waits for bytesWritten. The count covers the whole queue, so bytes of overlapping sends are
    // waited for too.
    while (socket && socket->bytesToWrite() > 0) {
        PendingWait<Step> wait;
        QObject::connect(socket, &QIODevice::bytesWritten, wait.context(), [&wait] {
            wait.settle({ Outcome::Done, {} });
        });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, wait.context(),
            [&wait, socket](QAbstractSocket::SocketError error) {
                wait.settle({ Outcome::Failed, socketErrorText(error, socket->errorString()) });
            });
        QObject::connect(socket, &QAbstractSocket::disconnected, wait.context(), [&wait] {
            wait.settle({ Outcome::Gone, {} });
        });
        QObject::connect(socket, &QObject::destroyed, wait.context(), [&wait] {
            wait.settle({ Outcome::Gone, {} });
        });
        const Step step = co_await wait;
        if (step.outcome == Outcome::Failed)
            throw TransportError(u"TCP: запись не удалась: "_s + step.text);
        if (step.outcome == Outcome::Gone || !self || !socket)
            throw TransportError(u"TCP: соединение закрыто до отправки"_s);
    }
    // The loop also stops when the socket is gone, and then nothing shows that the bytes left.
    if (!socket)
        throw TransportError(u"TCP: соединение закрыто до отправки"_s);
}

QCoro::Task<void> TcpTransport::close()
{
    // The result is ignored on purpose: after the peer has ended the link, the socket still has to
    // be released below.
    finish(u"отключено пользователем"_s);
    m_open = false;
    QPointer<QTcpSocket> socket = m_socket;
    // Cleared before the wait, so a second close() returns at once instead of handling the same
    // socket again.
    m_socket = nullptr;
    if (!socket)
        co_return;
    // Removes only the transport's own handlers; a pending connect() or send() listens through its
    // wait's context and still hears the end.
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->disconnectFromHost(); // sends what is queued, then shuts both directions
        // With nothing queued the socket may be unconnected already, and no further disconnected
        // signal would come to end the wait.
        if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
            PendingWait<bool> wait;
            QObject::connect(socket, &QAbstractSocket::disconnected, wait.context(),
                [&wait] { wait.settle(true); });
            QObject::connect(
                socket, &QObject::destroyed, wait.context(), [&wait] { wait.settle(true); });
            TimerPtr limit = m_clock.singleShot(closeFlushLimit, [&wait] { wait.settle(false); });
            co_await wait;
        }
    }
    if (socket) {
        // Drops whatever the time limit left unsent.
        socket->abort();
        socket->deleteLater();
    }
}

void TcpTransport::readAvailable(bool evenIfPaused)
{
    if (!m_open || isClosed() || !m_socket || (isReceivePaused() && !evenIfPaused))
        return;
    // The framer's callbacks only queue events, so no listener runs inside this call.
    const QByteArray bytes = m_socket->readAll();
    framer().add(bytes);
}

void TcpTransport::receivePausedChanged()
{
    // The socket announces no bytes it holds already; they are read on the next turn.
    if (!isReceivePaused())
        QMetaObject::invokeMethod(
            this, [this] { readAvailable(); }, Qt::QueuedConnection);
}

void TcpTransport::onDisconnected()
{
    if (!m_open)
        return;
    // What the peer sent before it closed still counts (and waits with the end while paused).
    readAvailable(true);
    finish(u"TCP: нода закрыла соединение"_s);
}

void TcpTransport::onSocketError(QAbstractSocket::SocketError error)
{
    if (!m_open)
        return;
    // Qt reports a close by the peer as an error and then as a disconnect; both take the same
    // path, and the second finish() changes nothing.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    readAvailable(true);
    if (m_socket)
        finish(u"TCP ошибка: "_s + socketErrorText(error, m_socket->errorString()));
}

} // namespace korvane
