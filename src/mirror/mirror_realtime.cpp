#include "mirror/mirror_realtime.h"

#include "core/common/error.h"
#include "mirror/mirror_json.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {

namespace {

    // How long a replaced socket may take over its closing handshake before it is dropped.
    constexpr int closeHandshakeLimitMs = 5000;

    // Qt's own texts are English and may carry the address; the journal and the settings screen
    // show these instead.
    QString socketErrorText(QAbstractSocket::SocketError error)
    {
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return u"сервер отклонил соединение"_s;
        case QAbstractSocket::RemoteHostClosedError:
            return u"сервер закрыл соединение"_s;
        case QAbstractSocket::HostNotFoundError:
            return u"сервер не найден"_s;
        case QAbstractSocket::SocketTimeoutError:
            return u"сервер не ответил"_s;
        case QAbstractSocket::NetworkError:
            return u"ошибка сети"_s;
        case QAbstractSocket::SocketAccessError:
            return u"нет доступа к сети"_s;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return u"не удалось установить защищённое соединение"_s;
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyProtocolError:
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return u"ошибка прокси-сервера"_s;
        default:
            break;
        }
        return u"ошибка соединения (код %1)"_s.arg(int(error));
    }

    // Why the socket closed when the reason was a close frame rather than a socket error.
    std::optional<QString> closeCodeText(QWebSocketProtocol::CloseCode code)
    {
        switch (code) {
        case QWebSocketProtocol::CloseCodeTooMuchData:
            return u"сообщение сервера слишком большое"_s;
        case QWebSocketProtocol::CloseCodeWrongDatatype:
            return u"сервер прислал текст не в кодировке UTF-8"_s;
        case QWebSocketProtocol::CloseCodeProtocolError:
            return u"сервер нарушил протокол WebSocket"_s;
        default:
            return std::nullopt;
        }
    }

    QString failureText(const std::exception_ptr& failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const Error& error) {
            return error.message();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        } catch (...) {
            return u"неизвестная ошибка"_s;
        }
    }

} // namespace

MirrorRealtime::MirrorRealtime(QUrl url, EventHandler onEvent, JournalCallback journal,
    Clock& clock, const LocalTime& localTime, QObject* parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_onEvent(std::move(onEvent))
    , m_journal(std::move(journal))
    , m_clock(clock)
    , m_localTime(localTime)
{
}

MirrorRealtime::~MirrorRealtime() { dispose(); }

void MirrorRealtime::start()
{
    if (m_running || m_disposed)
        return;
    m_running = true;
    connectSocket();
}

void MirrorRealtime::reconnectNow()
{
    if (!m_running)
        return;
    m_retryCount = 0;
    stopTimers();
    releaseSocket();
    connectSocket();
}

void MirrorRealtime::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_running = false;
    stopTimers();
    releaseSocket();
    m_pending.clear();
}

void MirrorRealtime::connectSocket()
{
    if (!m_running)
        return;
    setState(MirrorState::connecting);

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    // Every handler first checks that the socket is still the current one: a replaced socket's
    // late end must not schedule a second reconnect.
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket && m_opening)
            onOpened(socket);
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket](QAbstractSocket::SocketError error) {
            if (socket != m_socket)
                return;
            if (m_opening)
                onOpenFailed(socketErrorText(error));
            else
                m_lastError = socketErrorText(error);
        });
    // Qt may report the end of a socket before the error that ended it; the end is handled
    // after the events already due, so that the error is known by then.
    connect(
        socket, &QWebSocket::disconnected, this,
        [this, socket] {
            if (socket != m_socket)
                return;
            if (m_opening) {
                onOpenFailed(u"сервер закрыл соединение"_s);
                return;
            }
            if (!m_lastError)
                m_lastError = closeCodeText(socket->closeCode());
            onClosed();
        },
        Qt::QueuedConnection);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket == m_socket)
            onFrame(text.toUtf8());
    });
    connect(
        socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& bytes) {
            if (socket == m_socket)
                onFrame(bytes);
        });
    connect(socket, &QWebSocket::pong, this, [this, socket] {
        if (socket == m_socket && !m_opening)
            startPingWait();
    });

    m_socket = socket;
    m_opening = true;
    m_openTimer = m_clock.singleShot(openTimeLimit, [this, socket] {
        if (socket == m_socket && m_opening)
            onOpenFailed(u"сервер не ответил за 15 с"_s);
    });
    socket->open(QNetworkRequest(m_url));
}

void MirrorRealtime::onOpened(QWebSocket* socket)
{
    m_opening = false;
    m_openTimer.reset();
    if (!m_running) {
        releaseSocket();
        return;
    }
    Q_ASSERT(socket == m_socket);
    startPingWait();
    m_retryCount = 0;
    m_lastError.reset();
    setState(MirrorState::connected);
    journal(u"Зеркало: подключено"_s);
}

void MirrorRealtime::onOpenFailed(const QString& reason)
{
    m_opening = false;
    m_openTimer.reset();
    QWebSocket* socket = std::exchange(m_socket, nullptr);
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
    m_lastError = reason;
    scheduleRetry();
}

void MirrorRealtime::onClosed()
{
    m_pingTimer.reset();
    if (QWebSocket* socket = std::exchange(m_socket, nullptr))
        socket->deleteLater();
    QString text = u"Зеркало: соединение закрыто"_s;
    if (m_lastError)
        text += u" ("_s + *m_lastError + u')';
    journal(text);
    scheduleRetry();
}

void MirrorRealtime::scheduleRetry()
{
    if (!m_running)
        return;
    const int position = std::min<int>(m_retryCount, int(retryDelaysSeconds.size()) - 1);
    const int delay = retryDelaysSeconds[size_t(position)];
    ++m_retryCount;
    m_retryIn = delay;
    setState(MirrorState::waiting);
    // Counted from the reconnect's due time rather than by ticks: after ticks missed by a busy
    // or stopped event loop the count still tells the time that is left.
    const qint64 due = m_clock.monotonicMs() + qint64(delay) * 1000;
    m_countdownTimer = m_clock.periodic(1s, [this, due] {
        const qint64 left = due - m_clock.monotonicMs();
        const int seconds = int(std::max<qint64>(1, (left + 999) / 1000));
        if (seconds < m_retryIn) {
            m_retryIn = seconds;
            notify();
        }
    });
    m_reconnectTimer = m_clock.singleShot(std::chrono::seconds(delay), [this] {
        m_countdownTimer.reset();
        connectSocket();
    });
}

void MirrorRealtime::startPingWait()
{
    m_pingTimer = m_clock.singleShot(pingInterval, [this] { sendPing(); });
}

void MirrorRealtime::sendPing()
{
    if (!m_socket)
        return;
    m_socket->ping();
    m_pingTimer = m_clock.singleShot(pingInterval, [this] {
        if (!m_socket)
            return;
        // The server or the path to it is gone; waiting on the closing handshake would hang.
        m_lastError = u"сервер не ответил на проверку связи"_s;
        m_socket->abort();
    });
}

void MirrorRealtime::onFrame(const QByteArray& utf8)
{
    if (!m_running)
        return;
    QJsonValue value;
    const MirrorJson::Decoding decoding = MirrorJson::decode(utf8, value);
    if (decoding != MirrorJson::Decoding::Ok) {
        journal(u"Зеркало: событие не прочитано: "_s + MirrorJson::decodingText(decoding));
        return;
    }
    if (!value.isObject())
        return;
    MirrorEvent event;
    try {
        event = MirrorEvent::parse(value.toObject(), m_localTime);
    } catch (const Error& error) {
        journal(u"Зеркало: событие не прочитано: "_s + error.message());
        return;
    }
    if (!event.isOther())
        enqueue(std::move(event));
}

void MirrorRealtime::enqueue(MirrorEvent event)
{
    m_pending.push_back(std::move(event));
    if (m_draining)
        return;
    m_draining = true;
    // Runs until the queue is empty; the task frame keeps itself alive.
    drainEvents();
}

QCoro::Task<void> MirrorRealtime::drainEvents()
{
    // The feed may be disposed or destroyed while a handler runs: everything used after a wait
    // is a copy or is reached through the guard.
    const QPointer<MirrorRealtime> self(this);
    const EventHandler handler = m_onEvent;
    const JournalCallback journal = m_journal;
    while (self && !self->m_disposed && !self->m_pending.empty()) {
        MirrorEvent event = std::move(self->m_pending.front());
        self->m_pending.pop_front();
        const QString kind = event.kindName();
        std::exception_ptr failure;
        try {
            // Held in a variable: temporaries inside a co_await expression are not safe with
            // this compiler.
            QCoro::Task<void> handling = handler(std::move(event));
            co_await handling;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && journal)
            journal(u"Зеркало: ошибка обработки "_s + kind + u": "_s + failureText(failure));
    }
    if (self)
        self->m_draining = false;
}

void MirrorRealtime::releaseSocket()
{
    m_opening = false;
    QWebSocket* socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closeHandshakeLimitMs, socket, [socket] { socket->abort(); });
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void MirrorRealtime::stopTimers()
{
    m_openTimer.reset();
    m_pingTimer.reset();
    m_reconnectTimer.reset();
    m_countdownTimer.reset();
}

void MirrorRealtime::setState(MirrorState state)
{
    m_state = state;
    notify();
}

void MirrorRealtime::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void MirrorRealtime::journal(const QString& text) const
{
    if (m_journal)
        m_journal(text);
}

} // namespace korvane
