#include "app/service_providers.h"

#include "app/app_setting_keys.h"
#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/keep_alive.h"
#include "app/platform_services.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/common/error.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/mesh/position_service.h"
#include "data/mesh/position_sharer.h"
#include "mqtt/mqtt_client_link.h"
#include "mqtt/mqtt_proxy.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace korvane {

const Provider<std::shared_ptr<PositionService>> positionServiceProvider(
    "positionService", [](ProviderRef<std::shared_ptr<PositionService>>& ref) {
        const std::shared_ptr<RadioSession> session = ref.read(radioProvider);
        const bool share = ref.watch(positionShareProvider);
        const bool canSend = ref.watch(canSendProvider);
        const int intervalMin = ref.watch(positionIntervalProvider);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        if (!share || !canSend)
            return std::shared_ptr<PositionService>();

        const std::weak_ptr<RadioSession> weakSession = session;
        auto sharer = std::make_shared<PositionSharer>(
            *db,
            [weakSession](meshtastic::MeshPacket& packet) {
                const std::shared_ptr<RadioSession> bound = weakSession.lock();
                if (!bound)
                    return QtFuture::makeReadyFuture(DeliveryResult(DeliveryStatus::disconnected));
                return bound->sendPacket(packet);
            },
            [weakSession]() -> std::optional<quint32> {
                const std::shared_ptr<RadioSession> bound = weakSession.lock();
                if (!bound || bound->state() != RadioState::ready)
                    return std::nullopt;
                return bound->myNodeNum();
            },
            [weakSession]() -> quint32 {
                const std::shared_ptr<RadioSession> bound = weakSession.lock();
                return bound ? bound->queue().nextId() : 0;
            });
        PlatformServices* services = ref.read(platformServicesProvider);
        auto service
            = std::make_shared<PositionService>(sharer, services ? services->location() : nullptr,
                *ref.read(timeSourceProvider), std::chrono::minutes(intervalMin));
        ref.notifyOn(service.get(), &PositionService::changed);
        ref.onDispose([service] { service->dispose(); });
        service->start();
        return service;
    });

// --- MQTT client proxy, keep-alive and tray

namespace {

    // The desktop keeps running in the background by itself.
    class NoKeepAlive final : public KeepAlive {
    public:
        void update(const std::optional<KeepAliveStatus>&) override { }
        void stop() override { }
    };

} // namespace

const Provider<bool> mqttProxyLocalProvider("mqttProxyLocal", [](ProviderRef<bool>& ref) {
    return settingValue(ref, AppSettingKeys::mqttProxyLocal(), settingOnUnlessFalse);
});

const Provider<std::optional<MqttProxyConfig>> _mqttProxyTargetProvider(
    "mqttProxyTarget", [](ProviderRef<std::optional<MqttProxyConfig>>& ref) {
        if (!ref.watch(canSendProvider) || !ref.watch(mqttProxyLocalProvider))
            return std::optional<MqttProxyConfig>();
        // Watched before the MQTT section, so that their first rows usually arrive before it
        // does and the first target is already the whole one, not one the channels then change.
        const AsyncValue<std::optional<meshtastic::Config>>& loraRow
            = ref.watch(configProvider(u"lora"_s));
        std::optional<meshtastic::Config_LoRaConfig> lora;
        if (loraRow.hasValue() && loraRow.value() && loraRow.value()->has_lora())
            lora = loraRow.value()->lora();
        const QList<MeshChannel> channels
            = ref.watch(channelsProvider).valueOr(QList<MeshChannel>());

        const AsyncValue<std::optional<meshtastic::ModuleConfig>>& mqttRow
            = ref.watch(moduleConfigProvider(u"mqtt"_s));
        if (!mqttRow.hasValue() || !mqttRow.value() || !mqttRow.value()->has_mqtt())
            return std::optional<MqttProxyConfig>();
        const meshtastic::ModuleConfig_MQTTConfig& mqtt = mqttRow.value()->mqtt();
        if (!MqttProxyConfig::wanted(mqtt))
            return std::optional<MqttProxyConfig>();
        return std::optional<MqttProxyConfig>(MqttProxyConfig::from(mqtt, channels, lora));
    });

const Provider<std::shared_ptr<MqttProxy>> mqttProxyProvider(
    "mqttProxy", [](ProviderRef<std::shared_ptr<MqttProxy>>& ref) {
        // Read, not watched: the proxy lives for the whole run.
        const std::shared_ptr<RadioSession> session = ref.read(radioProvider);
        const std::shared_ptr<Journal> journal = ref.read(journalProvider);
        Clock& clock = *ref.read(timeSourceProvider);

        const std::weak_ptr<RadioSession> weakSession = session;
        const std::weak_ptr<Journal> weakJournal = journal;
        auto proxy = std::make_shared<MqttProxy>(
            new MqttClientLink(clock),
            [weakJournal](const QString& text) {
                if (const std::shared_ptr<Journal> bound = weakJournal.lock())
                    bound->add(JournalKind::app, text);
            },
            [weakSession](meshtastic::ToRadio message) -> QCoro::Task<void> {
                const std::shared_ptr<RadioSession> bound = weakSession.lock();
                if (!bound)
                    throw Error(u"нет соединения с нодой"_s);
                return bound->send(std::move(message));
            },
            clock);
        MqttProxy* raw = proxy.get();

        const QMetaObject::Connection uplink = QObject::connect(session.get(),
            &RadioSession::packets, raw, [raw](const meshtastic::FromRadio& message) {
                if (message.has_mqtt_client_proxy_message())
                    raw->publish(message.mqtt_client_proxy_message());
            });

        const auto apply = [raw, weakSession](const std::optional<MqttProxyConfig>& target) {
            if (!target) {
                raw->stop();
                return;
            }
            const std::shared_ptr<RadioSession> bound = weakSession.lock();
            raw->start(*target, bound ? bound->myNodeNum() : std::nullopt);
        };
        auto targets = std::make_shared<ProviderSubscription>(
            ref.container().listen(_mqttProxyTargetProvider, apply));
        apply(ref.read(_mqttProxyTargetProvider));

        ref.notifyOn(raw, &MqttProxy::changed);
        ref.onDispose([proxy, uplink, targets] {
            QObject::disconnect(uplink);
            targets->reset();
            proxy->dispose();
        });
        return proxy;
    });

const Provider<std::optional<KeepAliveStatus>> _keepAliveStatusProvider(
    "keepAliveStatus", [](ProviderRef<std::optional<KeepAliveStatus>>& ref) {
        const std::shared_ptr<RadioSession> session = ref.watch(radioProvider);
        const std::shared_ptr<MqttProxy> proxy = ref.watch(mqttProxyProvider);
        const QString title = session->target() ? session->target()->title() : QString();
        return keepAliveStatus(session->state(), title, proxy->state(), proxy->statusText());
    });

const Provider<std::shared_ptr<KeepAlive>> keepAliveProvider(
    "keepAlive", [](ProviderRef<std::shared_ptr<KeepAlive>>& ref) {
        std::shared_ptr<KeepAlive> service = std::make_shared<NoKeepAlive>();
        auto statuses = std::make_shared<ProviderSubscription>(ref.container().listen(
            _keepAliveStatusProvider,
            [service](const std::optional<KeepAliveStatus>& status) { service->update(status); },
            true));
        ref.onDispose([service, statuses] {
            statuses->reset();
            service->stop();
        });
        return service;
    });

const Provider<TrayIcon*> desktopTrayProvider(
    "desktopTray", [](ProviderRef<TrayIcon*>&) -> TrayIcon* { return nullptr; });

// --- end of MQTT client proxy, keep-alive and tray

} // namespace korvane
