#include "core/async/clock.h"

#include <QPointer>
#include <QTimer>

namespace korvane {

Timer::~Timer() = default;
Clock::~Clock() = default;

namespace {

    // A QTimer owned by the handle. The callback is kept in shared state that each call holds,
    // so the callback may destroy the handle: the QTimer, then inside its own signal, is deleted
    // later; otherwise it goes with the handle (a deletion left to an event loop that no longer
    // runs, at exit, would never happen).
    class QtTimer final : public Timer {
    public:
        QtTimer(std::chrono::milliseconds delay, bool repeat, std::function<void()> callback)
            : m_state(std::make_shared<State>(State { std::move(callback), false }))
        {
            m_timer = new QTimer;
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setSingleShot(!repeat);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [state = m_state] {
                auto keep = state; // survives the handle's destruction inside the call
                keep->firing = true;
                keep->callback();
                keep->firing = false;
            });
            m_timer->start(delay);
        }
        ~QtTimer() override
        {
            if (!m_timer)
                return;
            m_timer->stop();
            m_timer->disconnect();
            if (m_state->firing)
                m_timer->deleteLater();
            else
                delete m_timer.data();
        }
        void cancel() override
        {
            if (m_timer)
                m_timer->stop();
        }
        bool isActive() const override { return m_timer && m_timer->isActive(); }

    private:
        struct State {
            std::function<void()> callback;
            bool firing = false;
        };

        QPointer<QTimer> m_timer;
        std::shared_ptr<State> m_state;
    };

} // namespace

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

qint64 SystemClock::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TimerPtr SystemClock::singleShot(std::chrono::milliseconds delay, std::function<void()> callback)
{
    return std::make_unique<QtTimer>(delay, false, std::move(callback));
}

TimerPtr SystemClock::periodic(std::chrono::milliseconds interval, std::function<void()> callback)
{
    return std::make_unique<QtTimer>(interval, true, std::move(callback));
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace korvane
