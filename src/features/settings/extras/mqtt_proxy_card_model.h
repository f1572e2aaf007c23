#pragma once

#include "app/provider_subscription.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class MqttProxy;
class ProviderContainer;

// The view model of the MQTT section's proxy card: whether this application relays the radio's
// MQTT traffic ("mqtt.proxyLocal", on unless "false"), the proxy's status text and how to colour
// it, and its traffic counters while connected. `wanted` says whether the radio's stored MQTT
// settings already hand their traffic to a client; without that the card is only a note. A switch
// shows its new position at once, before the setting has been stored and read back; a write that
// fails gives the switch back to the stored setting.
//
// Made by QML (the container is found through the engine) or by C++ with a container. Holds no
// state of its own beyond that; lives on the UI thread.
class KORVANE_APP_EXPORT MqttProxyCardModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool wanted READ isWanted WRITE setWanted NOTIFY wantedChanged)
    Q_PROPERTY(bool proxyLocal READ isProxyLocal NOTIFY changed)
    // The proxy's status while the switch is on; empty when off.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // How the status is coloured: "primary" (connected), "error" (reconnecting, failed) or
    // "normal".
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    // The traffic row: shown while on and connected.
    Q_PROPERTY(bool showsTraffic READ showsTraffic NOTIFY changed)
    Q_PROPERTY(QString trafficText READ trafficText NOTIFY changed)

public:
    explicit MqttProxyCardModel(QObject* parent = nullptr);
    explicit MqttProxyCardModel(ProviderContainer& container, QObject* parent = nullptr);
    ~MqttProxyCardModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool isWanted() const { return m_wanted; }
    void setWanted(bool wanted);
    bool isProxyLocal() const { return m_override.value_or(m_stored); }
    QString statusText() const;
    QString statusTone() const;
    bool showsTraffic() const;
    QString trafficText() const;

    // The switch: stores "true" or "false" under "mqtt.proxyLocal".
    Q_INVOKABLE void setProxyLocal(bool on);

Q_SIGNALS:
    void wantedChanged();
    void changed();

private:
    void attach(ProviderContainer& container);
    QCoro::Task<void> store(bool on);

    QPointer<ProviderContainer> m_container;
    bool m_wanted = false;
    bool m_stored = true;
    // The switch's position from the moment it was flipped until the setting reads it back.
    std::optional<bool> m_override;
    std::shared_ptr<MqttProxy> m_proxy;
    ProviderSubscription m_localSubscription;
    ProviderSubscription m_proxySubscription;
};

} // namespace korvane
