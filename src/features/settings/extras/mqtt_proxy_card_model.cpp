#include "features/settings/extras/mqtt_proxy_card_model.h"

#include "app/app_setting_keys.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "app/settings_access.h"
#include "mqtt/mqtt_proxy.h"

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace korvane {

MqttProxyCardModel::MqttProxyCardModel(QObject* parent)
    : QObject(parent)
{
}

MqttProxyCardModel::MqttProxyCardModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

MqttProxyCardModel::~MqttProxyCardModel() = default;

void MqttProxyCardModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void MqttProxyCardModel::attach(ProviderContainer& container)
{
    if (container.isDisposed())
        return;
    m_container = &container;
    m_localSubscription = container.listen(
        mqttProxyLocalProvider,
        [this](const bool& on) {
            m_stored = on;
            if (m_override == on)
                m_override.reset();
            Q_EMIT changed();
        },
        true);
    m_proxySubscription = container.listen(
        mqttProxyProvider,
        [this](const std::shared_ptr<MqttProxy>& proxy) {
            m_proxy = proxy;
            Q_EMIT changed();
        },
        true);
}

void MqttProxyCardModel::setWanted(bool wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    Q_EMIT wantedChanged();
}

QString MqttProxyCardModel::statusText() const
{
    return isProxyLocal() && m_proxy ? m_proxy->statusText() : QString();
}

QString MqttProxyCardModel::statusTone() const
{
    if (!m_proxy)
        return u"normal"_s;
    switch (m_proxy->state()) {
    case MqttProxyState::connected:
        return u"primary"_s;
    case MqttProxyState::reconnecting:
    case MqttProxyState::failed:
        return u"error"_s;
    default:
        return u"normal"_s;
    }
}

bool MqttProxyCardModel::showsTraffic() const
{
    return isProxyLocal() && m_proxy && m_proxy->state() == MqttProxyState::connected;
}

QString MqttProxyCardModel::trafficText() const
{
    if (!m_proxy)
        return {};
    return u"В брокер: "_s + QString::number(m_proxy->uplinked()) + u" · в ноду: "_s
        + QString::number(m_proxy->downlinked()) + u" · отброшено: "_s
        + QString::number(m_proxy->dropped());
}

void MqttProxyCardModel::setProxyLocal(bool on)
{
    if (!m_container || m_container->isDisposed() || on == isProxyLocal())
        return;
    m_override = on;
    Q_EMIT changed();
    store(on);
}

QCoro::Task<void> MqttProxyCardModel::store(bool on)
{
    const QPointer<MqttProxyCardModel> self(this);
    try {
        QFuture<qint64> writing = saveSetting(
            *m_container, AppSettingKeys::mqttProxyLocal(), on ? u"true"_s : u"false"_s);
        co_await writing;
    } catch (...) {
        // Journalled by the write; the switch goes back to what is stored.
        if (self && self->m_override == on) {
            self->m_override.reset();
            Q_EMIT self->changed();
        }
    }
}

} // namespace korvane
