#include "app/radio_handler.h"

#include "core/common/error.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"

#include <QPointer>

namespace korvane {

// Shared with the drain coroutine, which may still be suspended in a step when the handler goes.
struct RadioHandler::State {
    QPointer<RadioHandler> owner;
    Step step;
    QPointer<Journal> journal;
    std::deque<meshtastic::FromRadio> queue;
    bool running = false;
    bool stopped = false;
    qint64 handled = 0;
    qint64 failures = 0;
};

RadioHandler::RadioHandler(RadioSession& session, Step step, Journal& journal)
    : QObject(&session)
    , m_state(std::make_shared<State>())
{
    m_state->owner = this;
    m_state->step = std::move(step);
    m_state->journal = &journal;
    QObject::connect(&session, &RadioSession::packets, this, &RadioHandler::enqueue);
}

RadioHandler::~RadioHandler()
{
    m_state->stopped = true;
    m_state->queue.clear();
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

void RadioHandler::enqueue(const meshtastic::FromRadio& message)
{
    m_state->queue.push_back(message);
    if (!m_state->running) {
        m_state->running = true;
        drain(m_state);
    }
}

QCoro::Task<void> RadioHandler::drain(std::shared_ptr<State> state)
{
    while (!state->stopped && !state->queue.empty()) {
        meshtastic::FromRadio message = std::move(state->queue.front());
        state->queue.pop_front();
        std::exception_ptr failure;
        try {
            QCoro::Task<void> step = state->step(std::move(message));
            co_await std::move(step);
        } catch (...) {
            failure = std::current_exception();
        }
        if (state->stopped)
            break;
        ++state->handled;
        if (failure) {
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
