/*
 * Drives one GATT link from connect to close. connect() makes the link, discovers services, asks
 * for an MTU and subscribes to notifications, checking between steps that the transport still
 * exists, then sets m_open, which send() requires. A fromNum notification and a completed send()
 * both go to requestDrain(), which starts drain() or leaves a flag for a running or paused one.
 * drain() reads fromRadio until an empty value and passes messages to postFromRadio(). A transport
 * connects once.
 */
#include "core/transport/ble_transport.h"

#include "core/transport/pending_wait.h"
#include "core/transport/qt_ble_central.h"
#include "core/transport/transport_error.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // How a platform operation under a time limit ended.
    struct Bounded {
        bool inTime = false;
        std::exception_ptr error;
    };

    // Runs `task` to its end and reports it on `wait`, which may long have given up by then.
    QCoro::Task<void> reportWhenDone(
        QCoro::Task<void> task, std::shared_ptr<PendingWait<Bounded>> wait)
    {
        try {
            co_await task;
            wait->settle({ true, {} });
        } catch (...) {
            wait->settle({ true, std::current_exception() });
        }
    }

    // Awaits `task` for at most `limit` on `clock`: true when it completed, false when the time
    // ran out first (the task then runs on, unobserved). An error of the task is raised.
    QCoro::Task<bool> completesWithin(
        Clock& clock, std::chrono::milliseconds limit, QCoro::Task<void> task)
    {
        // Shared by this frame, the timer callback and reportWhenDone(), because the task may
        // outlast the wait: with a 20 s limit and an answer after 25 s, the late settle() still
        // needs a live object.
        auto wait = std::make_shared<PendingWait<Bounded>>();
        TimerPtr timer = clock.singleShot(limit, [wait] { wait->settle({ false, {} }); });
        reportWhenDone(std::move(task), wait);
        const Bounded outcome = co_await *wait;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return outcome.inTime;
    }

    // Rethrows the stored exception to learn its type, trying Error first to get its message as a
    // QString.
    QString errorText(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const Error& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
        return u"неизвестная ошибка"_s;
    }

} // namespace

BleTransport::BleTransport(QString deviceId, QString name, JournalCallback journal, Clock& clock,
    std::unique_ptr<BleCentral> central, QObject* parent)
    : Transport(parent)
    , m_deviceId(std::move(deviceId))
    , m_name(std::move(name))
    , m_journal(std::move(journal))
    , m_clock(clock)
    , m_central(central ? std::move(central) : std::make_unique<QtBleCentral>())
{
}

BleTransport::~BleTransport()
{
    // The central reports the end of its operations while it is destroyed; none of that may
    // reach this half-destroyed transport.
    m_central->disconnect(this);
    m_central.reset();
}

QString BleTransport::description() const { return u"BLE %1 (%2)"_s.arg(m_name, m_deviceId); }

bool BleTransport::sameUuid(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void BleTransport::journal(const QString& line) const
{
    if (m_journal)
        m_journal(line);
}

// Matches ignoring case but returns the spelling found at discovery, so a UUID reported in
// capitals goes back to the central in capitals. Without a match the given text is returned
// unchanged.
QString BleTransport::characteristic(QStringView uuid) const
{
    for (const QString& known : m_service.characteristics) {
        if (sameUuid(known, uuid))
            return known;
    }
    return uuid.toString();
}

QCoro::Task<void> BleTransport::connect()
{
    if (isClosed())
        throw TransportError(u"BLE: соединение уже закрыто"_s);
    if (m_connectStarted)
        throw TransportError(u"BLE: подключение уже выполнялось"_s);
    // Set before the first await and never cleared, so a second call fails even if the first one
    // failed or is still running. close() also reads it to tell whether there is a link to take
    // down.
    m_connectStarted = true;

    // The transport can be destroyed while this coroutine is suspended; self then turns null and
    // must be tested before a member is used.
    QPointer<BleTransport> self(this);
    BleCentral* central = m_central.get();
    const auto ensureAlive = [&self] {
        if (!self)
            throw TransportError(u"BLE: подключение прервано"_s);
    };
    const auto ensureOpen = [this, &ensureAlive] {
        ensureAlive();
        if (isClosed())
            throw TransportError(closeReason());
    };

    // Connected before the platform is asked for the link, so a drop during the later steps
    // already reaches finish().
    m_subscriptions << QObject::connect(
        central, &BleCentral::connectionChanged, this, [this](bool connected) {
            if (!connected)
                finish(u"BLE: соединение разорвано"_s);
        });
    journal(u"BLE: подключение…"_s);

    const bool inTime
        = co_await completesWithin(m_clock, connectTimeLimit, central->connectToDevice(m_deviceId));
    ensureAlive();
    if (!inTime) {
        throw TimeoutError(u"BLE: устройство %1 не ответило за %2 с"_s.arg(
            m_deviceId, QString::number(connectTimeLimit.count())));
    }
    journal(u"BLE: подключено, поиск сервисов…"_s);

    const QList<BleServiceInfo> services = co_await discoverWithRetry();
    ensureOpen();
    const auto mesh = std::find_if(services.begin(), services.end(),
        [](const BleServiceInfo& service) { return sameUuid(service.uuid, serviceUuid); });
    if (mesh == services.end())
        throw TransportError(u"сервис Meshtastic не найден"_s);
    m_service = *mesh;
    m_hasLogRadio = std::any_of(m_service.characteristics.begin(), m_service.characteristics.end(),
        [](const QString& uuid) { return sameUuid(uuid, logRadioUuid); });

    std::optional<int> mtu;
    QString mtuFailure;
    // A refused MTU does not fail the connection: the reason goes to the journal and setup
    // continues.
    try {
        mtu = co_await central->requestMtu(requestedMtu);
    } catch (...) {
        mtuFailure = errorText(std::current_exception());
    }
    ensureOpen();
    if (mtu)
        journal(u"BLE: MTU %1"_s.arg(*mtu));
    else
        journal(u"BLE: MTU не изменён (%1)"_s.arg(mtuFailure));

    // The handler is in place before notifications are enabled, so an early one is not missed. The
    // value is ignored, since the notification only prompts a read of fromRadio.
    m_subscriptions << QObject::connect(central, &BleCentral::valueChanged, this,
        [this](const QString& service, const QString& characteristic, const QByteArray&) {
            if (sameUuid(service, m_service.uuid) && sameUuid(characteristic, fromNumUuid))
                requestDrain();
        });
    co_await central->enableNotifications(m_service.uuid, characteristic(fromNumUuid));
    ensureOpen();

    if (m_hasLogRadio) {
        m_subscriptions << QObject::connect(central, &BleCentral::valueChanged, this,
            [this](const QString& service, const QString& characteristic, const QByteArray& value) {
                if (!isClosed() && sameUuid(service, m_service.uuid)
                    && sameUuid(characteristic, logRadioUuid))
                    postLog(NodeLogRecord { value });
            });
        co_await central->enableNotifications(m_service.uuid, characteristic(logRadioUuid));
        ensureOpen();
        journal(u"BLE: подписка на logRadio"_s);
    } else {
        journal(u"BLE: logRadio нет (старая прошивка) — лог только через FromRadio"_s);
    }
    m_open = true;
}

QCoro::Task<QList<BleServiceInfo>> BleTransport::discoverWithRetry()
{
    QPointer<BleTransport> self(this);
    for (int attempt = 1;; ++attempt) {
        // Declared outside the try because co_await is not allowed in a catch handler, and the
        // pause before the next attempt must be awaited.
        std::exception_ptr failure;
        try {
            co_return co_await m_central->discoverServices();
        } catch (...) {
            failure = std::current_exception();
        }
        // self is tested first, as isClosed() needs a live object. Attempt 8 rethrows without a
        // pause, so eight failures cost seven pauses of 1.5 s, 10.5 s besides the discovery calls.
        if (!self || attempt >= discoveryAttempts || isClosed())
            std::rethrow_exception(failure);
        journal(u"BLE: сервисы ещё не готовы (%1/%2), жду…"_s.arg(attempt).arg(discoveryAttempts));
        co_await m_clock.sleep(discoveryRetryDelay);
        if (!self)
            throw TransportError(u"BLE: подключение прервано"_s);
    }
}

QCoro::Task<void> BleTransport::send(QByteArray message)
{
    if (isClosed())
        throw TransportError(u"BLE: соединение закрыто"_s);
    if (!m_open)
        throw TransportError(u"BLE: соединение не установлено"_s);
    QPointer<BleTransport> self(this);
    co_await m_central->write(m_service.uuid, characteristic(toRadioUuid), std::move(message));
    // The radio answers a write by queueing messages on fromRadio.
    if (self)
        requestDrain();
}

QCoro::Task<void> BleTransport::close()
{
    finish(u"отключено пользователем"_s);
    m_open = false;
    // Emptied before disconnecting, so a repeated close() finds nothing to undo. With the handlers
    // gone, the disconnect below no longer reaches finish().
    const QList<QMetaObject::Connection> subscriptions = std::exchange(m_subscriptions, {});
    for (const QMetaObject::Connection& subscription : subscriptions)
        QObject::disconnect(subscription);
    if (!m_connectStarted)
        co_return;
    // A platform that never reports the end of the link must not hold up the caller for ever.
    try {
        co_await completesWithin(m_clock, disconnectTimeLimit, m_central->disconnectFromDevice());
    } catch (...) {
    }
}

// Merges requests into flags instead of queueing them: three notifications during one drain set
// m_drainAgain and cost one further pass, because a pass reads until fromRadio is empty.
void BleTransport::requestDrain()
{
    if (isReceivePaused()) {
        m_drainOnResume = true;
        return;
    }
    if (m_draining) {
        m_drainAgain = true;
        return;
    }
    drain();
}

QCoro::Task<void> BleTransport::drain()
{
    QPointer<BleTransport> self(this);
    m_draining = true;
    do {
        // Cleared before reading, so a request that arrives during the reads, even during the last
        // one that returns empty, leads to another pass.
        m_drainAgain = false;
        while (!isClosed()) {
            if (isReceivePaused()) {
                m_drainOnResume = true;
                break;
            }
            QByteArray value;
            std::exception_ptr failure;
            try {
                value = co_await m_central->read(m_service.uuid, characteristic(fromRadioUuid));
            } catch (...) {
                failure = std::current_exception();
            }
            // Tested ahead of the failure branch because even clearing m_draining would write into
            // a destroyed transport.
            if (!self)
                co_return;
            // This path leaves the function early and has to clear m_draining itself; left set, it
            // would turn later requests into m_drainAgain with no loop to act on it.
            if (failure) {
                // The link stays; the next notification or send starts a new drain.
                m_draining = false;
                if (!isClosed())
                    journal(u"BLE: ошибка чтения fromRadio: "_s + errorText(failure));
                co_return;
            }
            // Nothing is delivered after the end of the link.
            if (value.isEmpty() || isClosed())
                break;
            postFromRadio(std::move(value));
        }
    } while (m_drainAgain && !isClosed() && !isReceivePaused());
    // No await lies between the loop's last test and this line, so a request on the UI thread
    // cannot fall between them.
    m_draining = false;
}

void BleTransport::receivePausedChanged()
{
    // The exchange is evaluated only when receiving is on, so the flag survives while the pause
    // lasts, and one resume starts one drain.
    if (!isReceivePaused() && std::exchange(m_drainOnResume, false) && !isClosed())
        requestDrain();
}

} // namespace korvane
