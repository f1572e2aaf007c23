#include "core/async/clock.h"

#include <QPointer>
#include <QTimer>

namespace korvane {

Timer::~Timer() = default;
Clock::~Clock() = default;

namespace {

    // A QTimer owned by the handle. The callback is kept in a shared_ptr and copied before each
    // call, so the callback may destroy the handle (and with it the QTimer, deleted later).
    class QtTimer final : public Timer {
    public:
        QtTimer(std::chrono::milliseconds delay, bool repeat, std::function<void()> callback)
            : m_callback(std::make_shared<std::function<void()>>(std::move(callback)))
        {
            m_timer = new QTimer;
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setSingleShot(!repeat);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [fn = m_callback] {
                auto keep = fn; // survives the handle's destruction inside the call
                (*keep)();
            });
            m_timer->start(delay);
        }
        ~QtTimer() override
        {
            if (m_timer) {
                m_timer->stop();
                m_timer->disconnect();
                m_timer->deleteLater();
            }
        }
        void cancel() override
        {
            if (m_timer)
                m_timer->stop();
        }
        bool isActive() const override { return m_timer && m_timer->isActive(); }

    private:
        QPointer<QTimer> m_timer;
        std::shared_ptr<std::function<void()>> m_callback;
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
