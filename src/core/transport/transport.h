#pragma once

#include "core/transport/node_log_chunk.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <optional>

namespace korvane {

// One link to one radio, used for a single connection attempt and never reused. Subclasses carry
// the link (TCP, serial, Bluetooth LE); the radio session drives them through this contract.
//
// Streams are signals: fromRadio (one encoded FromRadio per event) and logs (debug output). The
// end of the link is never an error: `closed` is emitted exactly once with a Russian reason,
// and the first reason wins. Every event — frames, log chunks and `closed` — reaches listeners
// from the event queue, in the order it happened and after the call that produced it returned,
// so a listener may close the transport from inside a handler. The events of one read share one
// posted event (a few hundred at most per turn of the event loop, so the window stays live).
// `connect` and `send` raise TransportError (TimeoutError for a connect time limit). Everything
// runs on the UI thread.
//
// Receiving can be paused (setReceivePaused) by a consumer that falls behind: from the next event
// on nothing more is delivered, the link stops reading where it can (TCP leaves the bytes to the
// peer's flow control), and what had already been read waits, `closed` included, until receiving
// resumes. Nothing is dropped.
//
// Note: this class declares its own connect(); inside subclasses, write QObject::connect for
// signal connections.
class KORVANE_APP_EXPORT Transport : public QObject {
    Q_OBJECT

public:
    explicit Transport(QObject* parent = nullptr);
    ~Transport() override;

    // One line naming the link for the journal ("TCP host:port" and so on).
    virtual QString description() const = 0;

    // Opens the link; once it completes, send() may be used.
    virtual QCoro::Task<void> connect() = 0;
    // Sends one encoded ToRadio; the transport adds its link's framing. Completes when the bytes
    // have been handed to the link.
    virtual QCoro::Task<void> send(QByteArray message) = 0;
    // Ends the link with the transport's user-close reason (unless it had ended already) and
    // releases it.
    virtual QCoro::Task<void> close() = 0;

    // True from the moment the link ended; `closed` may still be on its way to listeners.
    bool isClosed() const { return m_closed; }
    // The reason the link ended; empty while it is open.
    QString closeReason() const { return m_closeReason; }
    // Completes with the reason once `closed` has been delivered (at once if it has been). A
    // transport destroyed before its link ended completes the wait with an empty reason.
    QCoro::Task<QString> waitClosed();

    // Holds back (true) or lets go (false) every event not delivered yet; see the class comment.
    void setReceivePaused(bool paused);
    bool isReceivePaused() const { return m_receivePaused; }

Q_SIGNALS:
    void fromRadio(const QByteArray& frame);
    void logs(const korvane::NodeLogChunk& chunk);
    void closed(const QString& reason);

protected:
    // Queue one event on a stream.
    void postFromRadio(QByteArray frame);
    void postLog(NodeLogChunk chunk);
    // Ends the link with `reason` unless it has ended already; false when it had.
    bool finish(const QString& reason);
    // After receiving was paused or resumed: a link that can stop reading does so here.
    virtual void receivePausedChanged() { }

private:
    // One event waiting for delivery: a frame, a log chunk, or (neither) the end of the link.
    struct Event {
        QByteArray frame;
        std::optional<NodeLogChunk> log;
        bool closed = false;
    };

    void post(Event event);
    void deliver();

    std::deque<Event> m_events;
    bool m_deliveryPosted = false;
    bool m_receivePaused = false;
    bool m_closed = false;
    bool m_closedDelivered = false;
    QString m_closeReason;
};

} // namespace korvane
