#pragma once

#include "core/async/clock.h"
#include "core/common/local_time.h"
#include "mirror/mirror_event.h"
#include "mirror/mirror_state.h"

#include "korvane_app_export.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QWebSocket;

namespace korvane {

// The mirror's realtime feed: one WebSocket to the feed address (MirrorConfig::webSocketUrl),
// read only. Each event goes to the event handler strictly one after another, in the order the
// frames arrived: the next handler starts when the previous one has finished, also when it
// failed (its failure is journalled). A frame that cannot be read (not UTF-8, not JSON, a text key
// of the wrong type) is dropped with a journal line. The feed never gives up while running: after
// a failed open or a closed socket it reconnects after 1, 2, 4, 8, 15, 15, ... seconds, the
// count starting again after every successful open. A ping goes out 15 seconds after the open or
// the last pong; a pong missing for another 15 seconds ends the socket.
//
// A change notifier on the UI thread: changed() fires on every state change and every countdown
// step, never after dispose(). Timers run on the injected clock. Messages above the size cap
// close the socket (Qt answers them with close code 1009), so a hostile server cannot fill the
// memory.
class KORVANE_APP_EXPORT MirrorRealtime : public QObject {
    Q_OBJECT

public:
    // Handles one event; the returned task ends when the event is handled.
    using EventHandler = std::function<QCoro::Task<void>(MirrorEvent)>;
    using JournalCallback = std::function<void(const QString&)>;

    static constexpr std::chrono::milliseconds openTimeLimit { 15000 };
    static constexpr std::chrono::milliseconds pingInterval { 15000 };
    static constexpr std::array<int, 5> retryDelaysSeconds { 1, 2, 4, 8, 15 };
    // The largest message read; a history of 5,000 messages is about 2 MiB.
    static constexpr qint64 maxMessageBytes = 8LL * 1024 * 1024;

    MirrorRealtime(QUrl url, EventHandler onEvent, JournalCallback journal,
        Clock& clock = Clock::system(), const LocalTime& localTime = LocalTime::system(),
        QObject* parent = nullptr);
    ~MirrorRealtime() override;

    const QUrl& url() const { return m_url; }
    MirrorState state() const { return m_state; }
    // Whole seconds until the next reconnect while waiting.
    int retryIn() const { return m_retryIn; }
    // Why the last socket failed, cleared by a successful open.
    const std::optional<QString>& lastError() const { return m_lastError; }
    // Reconnects since the last successful open.
    int retryCount() const { return m_retryCount; }
    bool isRunning() const { return m_running; }

    // Connects, unless already running.
    void start();
    // While running: drops the current socket (close code 1001) and any wait, and connects at
    // once with a fresh retry count. For the application's return to the foreground.
    void reconnectNow();
    // Ends the feed for good: timers stop, the socket closes with code 1001, events not yet
    // handled are dropped (the one being handled finishes), no more notifications.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void connectSocket();
    void onOpened(QWebSocket* socket);
    void onOpenFailed(const QString& reason);
    void onClosed();
    void scheduleRetry();
    void startPingWait();
    void sendPing();
    void onFrame(const QByteArray& utf8);
    void enqueue(MirrorEvent event);
    QCoro::Task<void> drainEvents();
    // Forgets the current socket and closes it with close code 1001; its end is then ignored.
    void releaseSocket();
    void stopTimers();
    void setState(MirrorState state);
    void notify();
    void journal(const QString& text) const;

    QUrl m_url;
    EventHandler m_onEvent;
    JournalCallback m_journal;
    Clock& m_clock;
    const LocalTime& m_localTime;

    MirrorState m_state = MirrorState::idle;
    int m_retryIn = 0;
    std::optional<QString> m_lastError;
    int m_retryCount = 0;
    bool m_running = false;
    bool m_disposed = false;

    QWebSocket* m_socket = nullptr;
    bool m_opening = false;
    TimerPtr m_openTimer;
    TimerPtr m_pingTimer;
    TimerPtr m_reconnectTimer;
    TimerPtr m_countdownTimer;

    std::deque<MirrorEvent> m_pending;
    bool m_draining = false;
};

} // namespace korvane
