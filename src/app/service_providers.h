#pragma once

// The background services that live for the whole run once the application view subscribes to
// them: each is rebuilt when what it depends on changes and disposed with its value.

#include "app/keep_alive_status.h"
#include "app/provider.h"
#include "data/mesh/alert_settings.h"
#include "mqtt/mqtt_proxy_config.h"

#include "korvane_app_export.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvane {

class AlertWatcher;
class AppRouter;
class LocalNotifier;
class OpenChats;
class PositionService;

// The started position service over a sharer bound to the radio session, while "position.share"
// is on and the radio can send; null otherwise. Rebuilt (the previous one disposed) when
// sharing, readiness, the interval or the node database changes; a change notifier (every
// status change).
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<PositionService>> positionServiceProvider;

// --- alerts: local notifications of received messages and answered traceroutes, and their taps

// A traceroute alert's notification id is its row id plus this, apart from the message alerts'
// ids (message row ids). Notification ids are 64-bit throughout for that reason.
inline constexpr qint64 traceNotificationOffset = 1073741824;

// The one notifier of the run, over the host's notification service.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<LocalNotifier>> localNotifierProvider;
// The chats the user is in front of now: the chat screens register themselves in it while their
// page is on screen in a window that is shown, active and not covered.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<OpenChats>> openChatsProvider;
// "notify.direct", "notify.reaction", "notify.reply", "notify.mention": each on unless "false".
extern KORVANE_APP_EXPORT const Provider<AlertSettings> alertSettingsProvider;
// "notify.traceroute": on unless "false".
extern KORVANE_APP_EXPORT const Provider<bool> notifyTracerouteProvider;
// The one router of the run: the window navigates with it, and notification taps go to it.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<AppRouter>> appRouterProvider;
// The message alert watcher over the node database in use; the traceroute alert watcher is its
// QObject child, and the build also owns the handling of taps. Rebuilt at every node database
// switch (the old watchers are disposed). Each build starts, without waiting: the notifier's init,
// then, once per installation ("notify.asked" stored "true" first), the permission request, then
// the message watcher and then the traceroute watcher; a failed step is journalled ("Уведомления не
// запущены: ") and the steps after it do not run. Message alerts go to their chat's one
// notification (LocalNotifier::postToChat), so a burst shows one per chat with its count, sounds
// once and is replaced at most once per LocalNotifier::replaceInterval. A failed notification is
// dropped, and journalled ("Уведомление: ") once until one gets through again. A tap on a
// traceroute alert pushes the traceroute above the current screen; any other payload opens its
// chat.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<AlertWatcher>> messageAlertsProvider;

// What a tap on a notification with `payload` opens: a traceroute payload pushes the traceroute
// page onto the current stack, anything else goes to the chat of that id. Bad payloads end on
// the router's not-found page.
KORVANE_APP_EXPORT void openNotificationPayload(AppRouter& router, const QString& payload);

// --- end of alerts

// --- MQTT client proxy, keep-alive and tray

class KeepAlive;
class MqttProxy;
class TrayIcon;

// "mqtt.proxyLocal": the application relays the radio's MQTT traffic unless this is "false" (on
// while unread).
extern KORVANE_APP_EXPORT const Provider<bool> mqttProxyLocalProvider;
// The broker connection the proxy should run: MqttProxyConfig::from the radio's MQTT and LoRa
// sections and its channel rows, while the radio is ready, the proxy is wanted locally and the
// radio's MQTT module hands its traffic to the application; none otherwise. Recomputed on every
// change of those inputs, equal or not.
extern KORVANE_APP_EXPORT const Provider<std::optional<MqttProxyConfig>> _mqttProxyTargetProvider;
// The one MQTT client proxy of the run, beside the radio session: the radio's MQTT messages go up
// through it, and it is started with every new target and stopped without one (an equal target
// leaves a working connection alone). A change notifier (every proxy change); disposed with the
// container.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<MqttProxy>> mqttProxyProvider;

// What a keep-alive service would show: the link's state, the radio's name and the proxy's
// status; none while the link is idle.
extern KORVANE_APP_EXPORT const Provider<std::optional<KeepAliveStatus>> _keepAliveStatusProvider;
// The keep-alive service of the run, handed every status; the desktop's does nothing.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<KeepAlive>> keepAliveProvider;
// The desktop tray that a notification tap would bring forward; this build has none (null).
extern KORVANE_APP_EXPORT const Provider<TrayIcon*> desktopTrayProvider;

// --- end of MQTT client proxy, keep-alive and tray

} // namespace korvane
