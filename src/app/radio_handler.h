#pragma once

#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QObject>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace korvane {

class Journal;
class RadioSession;

// Hands every FromRadio that the session republishes to one handling step, strictly one at a
// time and in arrival order: messages that arrive while a step awaits its database writes wait
// in a queue, and none is dropped. A step that fails is journalled as an error line and the next
// message is handled; the failed one is not tried again.
//
// A child of the session it listens to, on the UI thread. Destroying it stops the handling: the
// step in flight finishes on its own, nothing after it starts, and the queue is dropped.
class KORVANE_APP_EXPORT RadioHandler : public QObject {
    Q_OBJECT

public:
    using Step = std::function<QCoro::Task<void>(meshtastic::FromRadio)>;

    // `journal` must outlive the handler.
    RadioHandler(RadioSession& session, Step step, Journal& journal);
    ~RadioHandler() override;

    // The handler of `session`, or null.
    static RadioHandler* of(const RadioSession& session);

    // Messages waiting, not counting the one in flight.
    qsizetype waiting() const;
    // About how much memory the waiting messages take, in bytes (walks the queue).
    qint64 waitingBytes() const;
    // A step is in flight.
    bool isBusy() const;
    // Steps finished since creation, and how many of them failed.
    qint64 handled() const;
    qint64 failures() const;

Q_SIGNALS:
    // The queue ran empty after the last step finished.
    void drained();

private:
    struct State;

    void enqueue(const meshtastic::FromRadio& message);
    static QCoro::Task<void> drain(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace korvane
