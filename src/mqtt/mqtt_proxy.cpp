/*
 * Keeps a broker connection going and relays messages both ways over it. start() runs
 * connectAttempt(), a coroutine that connects, subscribes and only then moves the state to
 * connected; a lost link or a failure that is not fatal goes to scheduleRetry(), whose timer runs
 * the next attempt. Traffic passes only in the connected state: publish() hands radio messages to
 * the link, while onInbound() filters broker messages and passes them to sendDownlink(). start(),
 * stop() and dispose() share stopLink(), and the generation it raises makes a suspended attempt
 * end quietly when it resumes.
 */
#include "mqtt/mqtt_proxy.h"

#include "core/common/error.h"
#include "core/proto/mqtt_client_proxy_message_payload_variant.h"
#include "mqtt/mqtt_client_link.h"
#include "mqtt/mqtt_downlink_filter.h"
#include "mqtt/mqtt_rejected.h"

#include <QPointer>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // An exception_ptr can only be inspected by rethrowing it. Error is caught first so that its
    // own message is used.
    QString failureText(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const Error& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return u"неизвестная ошибка"_s;
        }
    }

} // namespace

MqttProxy::MqttProxy(
    MqttClientLink* link, JournalWriter journal, RadioSender send, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_journal(std::move(journal))
    , m_send(std::move(send))
    , m_clock(clock)
{
    // As a child the link is deleted by the QObject base destructor, after the body of
    // ~MqttProxy(), so dispose() can still use it there.
    m_link->setParent(this);
    m_subscriptions << QObject::connect(m_link, &MqttClientLink::lost, this, &MqttProxy::onLost);
    m_subscriptions << QObject::connect(
        m_link, &MqttClientLink::inbound, this, &MqttProxy::onInbound);
}

MqttProxy::~MqttProxy() { dispose(); }

QString MqttProxy::statusText() const
{
    switch (m_state) {
    case MqttProxyState::inactive:
        return u"Неактивно"_s;
    case MqttProxyState::connecting:
        return u"Подключение…"_s;
    case MqttProxyState::connected:
        return u"Подключено"_s;
    case MqttProxyState::reconnecting:
        if (m_lastError.isEmpty())
            return u"Восстановление связи…"_s;
        return u"Восстановление (попытка "_s + QString::number(m_attempt) + u") — "_s + m_lastError;
    case MqttProxyState::failed:
        return u"Отключено — "_s + m_lastError;
    }
    return {};
}

void MqttProxy::start(const MqttProxyConfig& config, std::optional<quint32> ownNum)
{
    if (m_disposed)
        return;
    // Stored before the early return, so the downlink filter judges by the new number even when
    // the connection stays as it is. The client identifier takes the new number only at the next
    // attempt. A failed proxy restarts even with an equal configuration.
    m_ownNum = ownNum;
    if (m_config && *m_config == config && m_state != MqttProxyState::failed)
        return;
    stopLink();
    m_config = config;
    m_attempt = 0;
    m_retryDelay = firstRetryDelay;
    m_lastError.clear();
    connectAttempt();
}

void MqttProxy::stop()
{
    if (m_disposed || (!m_config && m_state == MqttProxyState::inactive))
        return;
    stopLink();
    m_config.reset();
    m_lastError.clear();
    setState(MqttProxyState::inactive);
}

void MqttProxy::dispose()
{
    if (m_disposed)
        return;
    m_countersTimer.reset();
    stopLink();
    for (const QMetaObject::Connection& subscription : std::as_const(m_subscriptions))
        QObject::disconnect(subscription);
    m_subscriptions.clear();
    m_disposed = true;
    QObject::disconnect(this, &MqttProxy::changed, nullptr, nullptr);
}

void MqttProxy::stopLink()
{
    // Raised before the link is disconnected: that ends a waiting connect() or subscribe() with an
    // error, and the attempt must already find itself overtaken, or it would journal the error and
    // schedule a retry.
    ++m_generation;
    m_subscribing = false;
    m_retryTimer.reset();
    m_link->disconnect();
}

QCoro::Task<void> MqttProxy::connectAttempt()
{
    if (!m_config || m_disposed)
        co_return;
    const quint64 generation = ++m_generation;
    // The coroutine works on its own copy, since start() or stop() can replace or clear m_config
    // during a wait.
    const MqttProxyConfig config = *m_config;
    const bool first = m_attempt == 0;
    ++m_attempt;
    setState(first ? MqttProxyState::connecting : MqttProxyState::reconnecting);
    const QString connecting = u"MQTT-прокси: подключение к "_s + config.description() + u" (#"_s
        + QString::number(m_attempt) + u')';
    m_journal(connecting, connecting);

    // The proxy may be destroyed during a wait, so overtaken() tests the guarded pointer before it
    // reads m_generation.
    QPointer<MqttProxy> self(this);
    const auto overtaken = [&] { return !self || generation != m_generation; };
    std::exception_ptr error;
    try {
        co_await m_link->connect(config, MqttClientLink::clientId(m_ownNum));
        if (overtaken())
            co_return;
        m_subscribing = true;
        co_await m_link->subscribe(config.topics());
        if (overtaken())
            co_return;
        m_subscribing = false;
        m_attempt = 0;
        m_retryDelay = firstRetryDelay;
        m_lastError.clear();
        m_journal(u"MQTT-прокси: подключено, темы: "_s + config.topics().join(u", "_s),
            u"MQTT-прокси: подключено, тем: "_s + QString::number(config.topics().size()));
        setState(MqttProxyState::connected);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }

    if (overtaken())
        co_return;
    m_subscribing = false;
    // The connection may be up when only the subscription failed; it is dropped so that the next
    // attempt starts without it.
    m_link->disconnect();
    try {
        std::rethrow_exception(error);
    } catch (const MqttRejected& rejected) {
        m_lastError = rejected.message();
        m_journal(u"MQTT-прокси: "_s + m_lastError, u"MQTT-прокси: "_s + m_lastError);
        // A fatal refusal sets no timer, so the proxy stays failed until start() or stop() is
        // called.
        if (rejected.isFatal())
            setState(MqttProxyState::failed);
        else
            scheduleRetry();
        co_return;
    } catch (...) {
    }
    m_lastError = u"Сбой MQTT-прокси: "_s + failureText(error);
    m_journal(m_lastError, m_lastError);
    scheduleRetry();
}

void MqttProxy::scheduleRetry()
{
    setState(MqttProxyState::reconnecting);
    m_retryTimer.reset();
    m_retryTimer = m_clock.singleShot(m_retryDelay, [this] { connectAttempt(); });
    // Doubled after use, for the next failure: 1, 2, 4, 8, 16, then 32 is cut to 30 and stays
    // there.
    m_retryDelay = std::min(m_retryDelay * 2, std::chrono::seconds(maxRetryDelay));
}

void MqttProxy::onLost()
{
    // A drop before connected is ignored here because the waiting subscribe() raises it as an
    // error, and connectAttempt() schedules the retry.
    if (!m_config || m_state != MqttProxyState::connected)
        return;
    m_lastError = u"MQTT: соединение потеряно"_s;
    m_journal(m_lastError, m_lastError);
    scheduleRetry();
}

void MqttProxy::publish(const meshtastic::MqttClientProxyMessage& message)
{
    if (m_state != MqttProxyState::connected)
        return;
    QByteArray payload;
    switch (proto::whichPayloadVariant(message)) {
    case proto::MqttClientProxyMessage_PayloadVariant::data:
        payload = QByteArray::fromStdString(message.data());
        break;
    case proto::MqttClientProxyMessage_PayloadVariant::text:
        payload = QByteArray::fromStdString(message.text());
        break;
    case proto::MqttClientProxyMessage_PayloadVariant::notSet:
        // A message with neither data nor text is not published and not counted.
        return;
    }
    m_link->publish(QString::fromStdString(message.topic()), payload, message.retained());
    ++m_uplinked;
    countersChanged();
}

void MqttProxy::onInbound(const MqttInboundMessage& message)
{
    if (m_state != MqttProxyState::connected) {
        // A message the broker retained comes right behind its answer to the subscription, and
        // on a busy UI thread it is taken from the queue before the attempt has run on from
        // that answer to `connected`: it waits its turn behind that step.
        if (m_subscribing) {
            QMetaObject::invokeMethod(
                this, [this, message] { onInbound(message); }, Qt::QueuedConnection);
        }
        return;
    }
    if (m_downlinkInFlight
        || MqttDownlinkFilter::decide(message.topic, message.payload, m_ownNum)
            != MqttDownlink::forward) {
        ++m_dropped;
        countersChanged();
        return;
    }
    meshtastic::ToRadio toRadio;
    meshtastic::MqttClientProxyMessage& down = *toRadio.mutable_mqtt_client_proxy_message();
    down.set_topic(message.topic.toStdString());
    down.set_retained(message.retained);
    if (message.topic.contains(u"/json/"))
        down.set_text(QString::fromUtf8(message.payload).toStdString());
    else
        down.set_data(message.payload.toStdString());
    // Set before the call because a QCoro task runs at once up to its first suspension: a send
    // that finishes immediately clears the flag inside the call, and setting it afterwards would
    // block every later downlink.
    m_downlinkInFlight = true;
    ++m_downlinked;
    countersChanged();
    sendDownlink(std::move(toRadio));
}

QCoro::Task<void> MqttProxy::sendDownlink(meshtastic::ToRadio message)
{
    QPointer<MqttProxy> self(this);
    // The frame keeps its own copy: the sender may outlive neither the proxy nor a reassignment.
    const RadioSender send = m_send;
    std::exception_ptr error;
    try {
        co_await send(std::move(message));
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || m_disposed)
        co_return;
    if (error) {
        const QString failed = u"MQTT-прокси: в ноду не ушло: "_s + failureText(error);
        m_journal(failed, failed);
    }
    // Cleared after a failed send too, or all later broker messages would be dropped. stop()
    // leaves the flag alone, so a write still running keeps blocking downlinks after a restart.
    m_downlinkInFlight = false;
}

void MqttProxy::countersChanged()
{
    // A running timer already covers this change, because listeners read the counters when the
    // signal fires: ten messages within one period give a single signal.
    if (m_countersTimer && m_countersTimer->isActive())
        return;
    m_countersTimer = m_clock.singleShot(countersNotifyPeriod, [this] {
        m_countersTimer.reset();
        Q_EMIT changed();
    });
}

void MqttProxy::setState(MqttProxyState state)
{
    // Assigned before the signal, so listeners that read the state in their slot see the new
    // value.
    m_state = state;
    Q_EMIT changed();
}

} // namespace korvane
