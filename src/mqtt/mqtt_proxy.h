#pragma once

#include "core/async/clock.h"
#include "mqtt/mqtt_inbound_message.h"
#include "mqtt/mqtt_proxy_config.h"
#include "mqtt/mqtt_proxy_state.h"

#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {

class MqttClientLink;

// The MQTT client proxy: relays the radio's MQTT traffic through the application's own broker
// connection. Radio messages go up with publish(); broker messages that pass MqttDownlinkFilter
// go down through the send callback, one at a time (a message arriving while the previous one is
// still being written to the radio is dropped, never queued, so a flooding broker cannot pile up
// memory); messages the broker sends while the subscription's answer is still on its way to the
// attempt (those it retained) wait for the attempt to reach `connected`. Failed attempts are
// retried after 1, 2, 4, 8, 16, 30, 30 … seconds on the injected
// clock, restarting at 1 second after every success; refused credentials or identifiers stop it
// in `failed`.
//
// Lives on the UI thread. Every attempt carries a generation: whatever an attempt learns after
// start(), stop() or dispose() overtook it is dropped without a journal line or state change.
// `changed` fires at once on every state change and at most once a second after counter changes.
// Journal lines never carry the broker password.
class KORVANE_APP_EXPORT MqttProxy : public QObject {
    Q_OBJECT
    Q_PROPERTY(korvane::MqttProxyState state READ state NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
    Q_PROPERTY(int attempt READ attempt NOTIFY changed)
    Q_PROPERTY(qint64 uplinked READ uplinked NOTIFY changed)
    Q_PROPERTY(qint64 downlinked READ downlinked NOTIFY changed)
    Q_PROPERTY(qint64 dropped READ dropped NOTIFY changed)

public:
    // Writes one line to the journal (the wiring makes it an app line): its screen text and the
    // copy for the journal file, which leaves out the topics (they name the channels).
    using JournalWriter = std::function<void(const QString& text, const QString& fileText)>;
    // Writes one ToRadio to the radio (RadioSession::send); raises when it cannot.
    using RadioSender = std::function<QCoro::Task<void>(meshtastic::ToRadio message)>;

    static constexpr std::chrono::seconds firstRetryDelay { 1 };
    static constexpr std::chrono::seconds maxRetryDelay { 30 };
    static constexpr std::chrono::seconds countersNotifyPeriod { 1 };

    // Takes `link` as a child. State inactive, no configuration.
    MqttProxy(MqttClientLink* link, JournalWriter journal, RadioSender send,
        Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~MqttProxy() override;

    MqttProxyState state() const { return m_state; }
    const QString& lastError() const { return m_lastError; }
    int attempt() const { return m_attempt; }
    qint64 uplinked() const { return m_uplinked; }
    qint64 downlinked() const { return m_downlinked; }
    qint64 dropped() const { return m_dropped; }
    const std::optional<MqttProxyConfig>& config() const { return m_config; }
    // The wait before the next attempt is scheduled.
    std::chrono::seconds nextRetryDelay() const { return m_retryDelay; }
    bool isDisposed() const { return m_disposed; }
    MqttClientLink& link() const { return *m_link; }

    // The line for the status card, by state ("Подключено", "Отключено — …").
    QString statusText() const;

    // Stores the own number and, unless the configuration equals the current one (and the proxy
    // has not failed), drops the current link and connects with the new configuration.
    void start(const MqttProxyConfig& config, std::optional<quint32> ownNum);
    // Drops the link and the configuration; inactive.
    void stop();
    // One MQTT message from the radio: published while connected, otherwise ignored.
    void publish(const meshtastic::MqttClientProxyMessage& message);
    // Final: stops, ends the timers and the link's signals and drops every listener.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> connectAttempt();
    QCoro::Task<void> sendDownlink(meshtastic::ToRadio message);
    void stopLink();
    void scheduleRetry();
    void onLost();
    void onInbound(const MqttInboundMessage& message);
    void countersChanged();
    void setState(MqttProxyState state);

    MqttClientLink* m_link;
    JournalWriter m_journal;
    RadioSender m_send;
    Clock& m_clock;
    MqttProxyState m_state = MqttProxyState::inactive;
    QString m_lastError;
    int m_attempt = 0;
    qint64 m_uplinked = 0;
    qint64 m_downlinked = 0;
    qint64 m_dropped = 0;
    std::optional<MqttProxyConfig> m_config;
    std::optional<quint32> m_ownNum;
    TimerPtr m_retryTimer;
    std::chrono::seconds m_retryDelay = firstRetryDelay;
    bool m_downlinkInFlight = false;
    // The current attempt waits for the broker's answer to its subscription.
    bool m_subscribing = false;
    // Raised by every attempt, stop and dispose; an attempt that finds it changed after a wait
    // has been overtaken and ends without effect.
    quint64 m_generation = 0;
    TimerPtr m_countersTimer;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_disposed = false;
};

} // namespace korvane
