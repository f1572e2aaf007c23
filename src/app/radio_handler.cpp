/*
 * Queues decoded radio messages and feeds them in batches to an asynchronous step, one batch at a
 * time. The session's consumer calls enqueue(), which starts drain() when none is running; drain()
 * then loops until the queue is empty or the handler is gone. Both work on a shared State rather
 * than on the handler, so a suspended step can resume after the handler's destruction and see
 * `stopped`.
 */
#include "app/radio_handler.h"

#include "core/common/error.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"

#include <QPointer>

#include <algorithm>

namespace korvane {

// Shared with the drain coroutine, which may still be suspended in a step when the handler goes.
struct RadioHandler::State {
    QPointer<RadioHandler> owner;
    QPointer<RadioSession> session;
    Step step;
    QPointer<Journal> journal;
    std::deque<meshtastic::FromRadio> queue;
    bool running = false;
    bool stopped = false;
    // This handler has paused the session's receiving.
    bool paused = false;
    qint64 handled = 0;
    qint64 failures = 0;

    void pauseReceiving(bool pause)
    {
        // The session is told only about changes, so calling this for every message or batch is
        // cheap.
        if (pause == paused)
            return;
        paused = pause;
        if (session)
            session->setReceivePaused(pause);
    }
};

RadioHandler::RadioHandler(RadioSession& session, Step step, Journal& journal)
    : QObject(&session)
    , m_state(std::make_shared<State>())
{
    m_state->owner = this;
    m_state->session = &session;
    m_state->step = std::move(step);
    m_state->journal = &journal;
    session.setPacketConsumer(
        [state = m_state](meshtastic::FromRadio&& message) { enqueue(state, std::move(message)); });
}

RadioHandler::~RadioHandler()
{
    m_state->stopped = true;
    m_state->queue.clear();
    m_state->pauseReceiving(false);
    // Null when the session is itself being destroyed: QObject clears QPointers before it deletes
    // its children.
    if (m_state->session)
        m_state->session->setPacketConsumer({});
}

RadioHandler* RadioHandler::of(const RadioSession& session)
{
    return session.findChild<RadioHandler*>(QString(), Qt::FindDirectChildrenOnly);
}

qsizetype RadioHandler::waiting() const { return qsizetype(m_state->queue.size()); }

qint64 RadioHandler::waitingBytes() const
{
    qint64 bytes = 0;
    for (const meshtastic::FromRadio& message : m_state->queue)
        bytes += qint64(message.SpaceUsedLong());
    return bytes;
}

bool RadioHandler::isBusy() const { return m_state->running; }

qint64 RadioHandler::handled() const { return m_state->handled; }

qint64 RadioHandler::failures() const { return m_state->failures; }

void RadioHandler::enqueue(const std::shared_ptr<State>& state, meshtastic::FromRadio&& message)
{
    if (state->stopped)
        return;
    state->queue.push_back(std::move(message));
    if (qsizetype(state->queue.size()) >= pauseAt)
        state->pauseReceiving(true);
    if (!state->running) {
        // Set before drain() runs, since the coroutine starts at once: a message arriving during
        // the step is then only queued.
        state->running = true;
        drain(state);
    }
}

QCoro::Task<void> RadioHandler::drain(std::shared_ptr<State> state)
{
    while (!state->stopped && !state->queue.empty()) {
        const std::size_t count = std::min(state->queue.size(), std::size_t(batchLimit));
        std::vector<meshtastic::FromRadio> batch;
        batch.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(state->queue.front()));
            state->queue.pop_front();
        }
        // With 2000 waiting and no arrivals, batches of 500 leave 1500, 1000, then 500, where
        // receiving resumes.
        if (qsizetype(state->queue.size()) <= resumeAt)
            state->pauseReceiving(false);

        Outcomes outcomes;
        std::exception_ptr whole;
        try {
            QCoro::Task<Outcomes> step = state->step(std::move(batch));
            outcomes = co_await std::move(step);
        } catch (...) {
            whole = std::current_exception();
        }
        // The handler went away during the step, so its outcomes are neither counted nor
        // journalled.
        if (state->stopped)
            break;
        for (std::size_t i = 0; i < count; ++i) {
            ++state->handled;
            // An exception from the step fails the whole batch; otherwise a missing outcome counts
            // as success. Three messages with outcomes {null, error} give three handled, one
            // failure.
            const std::exception_ptr failure
                = whole ? whole : (i < outcomes.size() ? outcomes[i] : nullptr);
            if (!failure)
                continue;
            ++state->failures;
            if (state->journal)
                state->journal->add(JournalKind::error, errorMessage(failure));
        }
    }
    state->running = false;
    if (!state->stopped && state->owner)
        Q_EMIT state->owner->drained();
}

} // namespace korvane
