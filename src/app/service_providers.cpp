#include "app/service_providers.h"

#include "app/app_router.h"
#include "app/app_setting_keys.h"
#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/keep_alive.h"
#include "app/local_notifier.h"
#include "app/notification_read_follower.h"
#include "app/platform_services.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/common/error.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/live_query.h"
#include "data/mesh/alert_watcher.h"
#include "data/mesh/message_filter.h"
#include "data/mesh/open_chats.h"
#include "data/mesh/position_service.h"
#include "data/mesh/position_sharer.h"
#include "data/mesh/trace_alert_watcher.h"
#include "data/mesh/trace_payload.h"
#include "features/chat/chat_page.h"
#include "features/nodes/traceroute_page.h"
#include "mqtt/mqtt_client_link.h"
#include "mqtt/mqtt_proxy.h"

#include <QPointer>
#include <QSet>

#include <QCoroFuture>
#include <QCoroTask>

#include <vector>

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

// --- alerts: local notifications of received messages and answered traceroutes, and their taps

namespace {

    // The own node number while the session is ready; the session outlives every node database,
    // and a weak tie keeps a late call from touching it after the container's end.
    std::function<std::optional<quint32>()> ownNumOf(std::weak_ptr<RadioSession> radio)
    {
        return [radio]() -> std::optional<quint32> {
            const std::shared_ptr<RadioSession> session = radio.lock();
            if (!session || session->state() != RadioState::ready)
                return std::nullopt;
            return session->myNodeNum();
        };
    }

    AlertSettings alertSettingsOf(const SettingTexts& texts)
    {
        const auto flag = [&texts](const QString& key) {
            return settingOnUnlessFalse(texts.value(key, std::nullopt));
        };
        return AlertSettings { .direct = flag(AppSettingKeys::notifyDirect()),
            .reaction = flag(AppSettingKeys::notifyReaction()),
            .reply = flag(AppSettingKeys::notifyReply()),
            .mention = flag(AppSettingKeys::notifyMention()) };
    }

    // What the alert watchers ask while they run: the latest value of each input, kept by
    // listeners rather than by watching, so that a changed setting never rebuilds the watchers.
    // The settings providers hold their defaults until read, so each value is usable from the
    // first build on.
    struct AlertWiring {
        AlertSettings settings;
        std::optional<MessageFilter> filter;
        QSet<QString> filterOffChats;
        bool traceroutes = true;
        bool disposed = false;
        std::vector<ProviderSubscription> subscriptions;
        std::shared_ptr<AlertWatcher> messages;
        // A child of the message watcher, which owns it.
        TraceAlertWatcher* traces = nullptr;
        // The chat notifications of this build's node database and the chats' read state.
        std::unique_ptr<NotificationReadFollower> reads;
    };

    // The start of one build's alert machinery; each step only when the build is still current.
    QCoro::Task<void> startAlerts(std::shared_ptr<AlertWiring> wiring,
        std::shared_ptr<LocalNotifier> notifier, std::shared_ptr<AppDatabase> db,
        std::weak_ptr<Journal> journal)
    {
        try {
            QCoro::Task<void> preparing = notifier->init();
            co_await std::move(preparing);
            if (wiring->disposed)
                co_return;
            QFuture<std::optional<QString>> reading = db->getSetting(AppSettingKeys::notifyAsked());
            const std::optional<QString> asked = co_await std::move(reading);
            if (wiring->disposed)
                co_return;
            if (asked != u"true"_s) {
                // Stored before asking, so the system is asked once per installation whatever
                // the answer, and a later build never asks again.
                QFuture<qint64> storing = db->setSetting(AppSettingKeys::notifyAsked(), u"true"_s);
                co_await std::move(storing);
                QCoro::Task<bool> asking = notifier->requestPermission();
                co_await std::move(asking);
            }
            db.reset();
            if (wiring->disposed)
                co_return;
            QCoro::Task<void> watchingMessages = wiring->messages->start();
            co_await std::move(watchingMessages);
            if (wiring->disposed)
                co_return;
            QCoro::Task<void> watchingTraces = wiring->traces->start();
            co_await std::move(watchingTraces);
        } catch (...) {
            const std::shared_ptr<Journal> lines = journal.lock();
            // A build already replaced fails on its closing database: nothing to report.
            if (lines && !wiring->disposed)
                lines->add(JournalKind::app,
                    u"Уведомления не запущены: "_s + errorMessage(std::current_exception()));
        }
    }

} // namespace

void openNotificationPayload(AppRouter& router, const QString& payload)
{
    if (const std::optional<qint64> id = traceIdFromPayload(payload))
        router.push(TraceroutePage::location(*id));
    else
        router.go(ChatPage::location(payload));
}

const Provider<std::shared_ptr<LocalNotifier>> localNotifierProvider(
    "localNotifier", [](ProviderRef<std::shared_ptr<LocalNotifier>>& ref) {
        PlatformServices* services = ref.read(platformServicesProvider);
        return std::make_shared<LocalNotifier>(
            services ? services->notifications() : nullptr, *ref.read(timeSourceProvider));
    });

const Provider<std::shared_ptr<OpenChats>> openChatsProvider("openChats",
    [](ProviderRef<std::shared_ptr<OpenChats>>&) { return std::make_shared<OpenChats>(); });

const Provider<AlertSettings> alertSettingsProvider(
    "alertSettings", [](ProviderRef<AlertSettings>& ref) {
        std::shared_ptr<LiveQuery<QMap<QString, QString>>> live(
            ref.watch(databaseProvider)->watchSettings());
        const std::shared_ptr<SettingTexts> seen = ref.read(settingTextsProvider);
        auto set = ref.setter();
        live->subscribe(live.get(), [set, seen](const QMap<QString, QString>& stored) {
            for (const QString& key :
                { AppSettingKeys::notifyDirect(), AppSettingKeys::notifyReaction(),
                    AppSettingKeys::notifyReply(), AppSettingKeys::notifyMention() }) {
                const auto found = stored.constFind(key);
                seen->insert(key,
                    found == stored.constEnd() ? std::nullopt : std::optional<QString>(*found));
            }
            set(alertSettingsOf(*seen));
        });
        ref.onDispose([live] { live->close(); });
        return alertSettingsOf(*seen);
    });

const Provider<bool> notifyTracerouteProvider("notifyTraceroute", [](ProviderRef<bool>& ref) {
    return settingValue(ref, AppSettingKeys::notifyTraceroute(), settingOnUnlessFalse);
});

const Provider<std::shared_ptr<AppRouter>> appRouterProvider("appRouter",
    [](ProviderRef<std::shared_ptr<AppRouter>>&) { return std::make_shared<AppRouter>(); });

const Provider<std::shared_ptr<AlertWatcher>> messageAlertsProvider(
    "messageAlerts", [](ProviderRef<std::shared_ptr<AlertWatcher>>& ref) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const std::shared_ptr<LocalNotifier> notifier = ref.read(localNotifierProvider);
        const std::shared_ptr<OpenChats> openChats = ref.read(openChatsProvider);
        const std::weak_ptr<Journal> journal = ref.read(journalProvider);
        const std::weak_ptr<RadioSession> radio = ref.read(radioProvider);
        const std::weak_ptr<AppRouter> router = ref.read(appRouterProvider);
        ProviderContainer& container = ref.container();

        auto wiring = std::make_shared<AlertWiring>();
        const std::weak_ptr<AlertWiring> weak = wiring;
        wiring->reads = std::make_unique<NotificationReadFollower>(container, notifier, db->path());
        // Notifications of this database left standing when another one was in use.
        wiring->reads->start();
        wiring->subscriptions.push_back(container.listen(
            alertSettingsProvider,
            [weak](const AlertSettings& settings) {
                if (const auto current = weak.lock())
                    current->settings = settings;
            },
            true));
        wiring->subscriptions.push_back(container.listen(
            messageFilterProvider,
            [weak](const MessageFilter& filter) {
                if (const auto current = weak.lock())
                    current->filter = filter;
            },
            true));
        wiring->subscriptions.push_back(container.listen(
            messageFilterOffChatsProvider,
            [weak](const QSet<QString>& chats) {
                if (const auto current = weak.lock())
                    current->filterOffChats = chats;
            },
            true));
        wiring->subscriptions.push_back(container.listen(
            notifyTracerouteProvider,
            [weak](bool on) {
                if (const auto current = weak.lock())
                    current->traceroutes = on;
            },
            true));

        wiring->messages = std::make_shared<AlertWatcher>(
            *db, ownNumOf(radio),
            [weak] {
                const auto current = weak.lock();
                return current ? current->settings : AlertSettings();
            },
            // A chat screen counts itself open only while the user is in front of it (its page
            // on screen, the window shown, active and not covered): the same condition under
            // which it counts texts as read. Its alerts are quiet: they count in the chat's
            // notification without raising one. A chat open in a window that is not in front is
            // not being read, and alerts as any other.
            [openChats](const QString& chatId) { return openChats->isOpen(chatId); },
            // A burst in one chat is one notification: each alert replaces its chat's, until the
            // user reads the chat in the window.
            [weak](const MessageAlert& alert) {
                if (const auto current = weak.lock(); current && !current->disposed)
                    current->reads->post(alert);
            },
            [weak](const QString& chatId, const QString& text) {
                const auto current = weak.lock();
                if (!current || !current->filter)
                    return false;
                return current->filter->hides(text, current->filterOffChats.contains(chatId));
            });
        // A text the user saw on the chat's screen while its check was on the way raises none.
        wiring->messages->setSeen([openChats, path = db->path()](const QString& chatId,
                                      qint64 id) { return openChats->wasSeen(path, chatId, id); });
        QObject::connect(wiring->messages.get(), &AlertWatcher::rowSkipped, wiring->messages.get(),
            [journal](qint64 id, const QString& message) {
                if (const std::shared_ptr<Journal> lines = journal.lock())
                    lines->add(JournalKind::error,
                        u"Уведомление о сообщении "_s + QString::number(id) + u" пропущено: "_s
                            + message);
            });
        wiring->traces = new TraceAlertWatcher(
            *db,
            [weak] {
                const auto current = weak.lock();
                return current && current->traceroutes;
            },
            ownNumOf(radio),
            [notifier](const TraceAlert& alert) {
                notifier->post(alert.id + traceNotificationOffset, alert.title, alert.body,
                    tracePayload(alert.id));
            },
            wiring->messages.get());

        const QMetaObject::Connection taps = QObject::connect(
            notifier.get(), &LocalNotifier::taps, notifier.get(), [router](const QString& payload) {
                if (const std::shared_ptr<AppRouter> target = router.lock())
                    openNotificationPayload(*target, payload);
                // No tray in this build to bring the window forward.
            });
        // Once per failing spell of the notification server, not once per message.
        const QMetaObject::Connection failures = QObject::connect(notifier.get(),
            &LocalNotifier::deliveryFailed, notifier.get(), [journal](const QString& error) {
                if (const std::shared_ptr<Journal> lines = journal.lock())
                    lines->add(JournalKind::app, u"Уведомление: "_s + error);
            });
        ref.onDispose([wiring, taps, failures] {
            QObject::disconnect(taps);
            QObject::disconnect(failures);
            wiring->disposed = true;
            wiring->subscriptions.clear();
            wiring->messages->dispose();
            wiring->traces->dispose();
            wiring->reads->dispose();
        });

        QCoro::Task<void> starting = startAlerts(wiring, notifier, db, journal);
        QCoro::connect(std::move(starting), notifier.get(), [] {});
        return wiring->messages;
    });

// --- end of alerts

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
        // The topics come from the channels and the region: until both have been read once there
        // is no whole target yet, and a first one without them would connect only to connect
        // again as soon as they come (a refused login would be tried twice).
        const auto unread = [](const auto& row) { return row.isLoading() && !row.hasValue(); };
        const AsyncValue<std::optional<meshtastic::Config>>& loraRow
            = ref.watch(configProvider(u"lora"_s));
        const bool loraUnread = unread(loraRow);
        std::optional<meshtastic::Config_LoRaConfig> lora;
        if (loraRow.hasValue() && loraRow.value() && loraRow.value()->has_lora())
            lora = loraRow.value()->lora();
        const AsyncValue<QList<MeshChannel>>& channelsRow = ref.watch(channelsProvider);
        const bool channelsUnread = unread(channelsRow);
        const QList<MeshChannel> channels = channelsRow.valueOr(QList<MeshChannel>());

        const AsyncValue<std::optional<meshtastic::ModuleConfig>>& mqttRow
            = ref.watch(moduleConfigProvider(u"mqtt"_s));
        if (loraUnread || channelsUnread)
            return std::optional<MqttProxyConfig>();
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
            [weakJournal](const QString& text, const QString& fileText) {
                if (const std::shared_ptr<Journal> bound = weakJournal.lock())
                    bound->add(JournalKind::app, text, fileText);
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
