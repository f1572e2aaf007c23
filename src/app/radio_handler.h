#pragma once

#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QObject>

#include <QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace korvane {

class Journal;
class RadioSession;

// Takes over every FromRadio that the session decodes and hands them to one handling step in
// arrival order, as batches: a step gets every message waiting when it starts (at most
// batchLimit), and the next batch starts when it has finished. A message that arrives while the
// handler is idle starts a step of its own at once. The step reports what became of each
// message; each one that failed is journalled as an error line of its own and is not tried
// again, and the others count as handled.
//
// The queue is bounded without dropping anything: when pauseAt messages wait, the session is
// told to pause receiving (the transport stops reading, so the radio, or whatever poses as one,
// waits on TCP's flow control), and when a step has taken the queue down to resumeAt it resumes.
//
// A child of the session it listens to, on the UI thread. Destroying it stops the handling: the
// step in flight finishes on its own, nothing after it starts, the queue is dropped and the
// session receives again.
class KORVANE_APP_EXPORT RadioHandler : public QObject {
    Q_OBJECT

public:
    // What became of each message of a batch, in order: null when handled, else its failure.
    using Outcomes = std::vector<std::exception_ptr>;
    using Step = std::function<QCoro::Task<Outcomes>(std::vector<meshtastic::FromRadio>)>;

    // Messages given to one step at most.
    static constexpr qsizetype batchLimit = 500;
    // Waiting messages at which receiving pauses, and at which it resumes.
    static constexpr qsizetype pauseAt = 2000;
    static constexpr qsizetype resumeAt = 500;

    // `journal` must outlive the handler.
    RadioHandler(RadioSession& session, Step step, Journal& journal);
    ~RadioHandler() override;

    // The handler of `session`, or null.
    static RadioHandler* of(const RadioSession& session);

    // Messages waiting, not counting the batch in flight.
    qsizetype waiting() const;
    // About how much memory the waiting messages take, in bytes (walks the queue).
    qint64 waitingBytes() const;
    // A step is in flight.
    bool isBusy() const;
    // Messages handled since creation, and how many of them failed.
    qint64 handled() const;
    qint64 failures() const;

Q_SIGNALS:
    // The queue ran empty after the last step finished.
    void drained();

private:
    struct State;

    static void enqueue(const std::shared_ptr<State>& state, meshtastic::FromRadio&& message);
    static QCoro::Task<void> drain(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace korvane
