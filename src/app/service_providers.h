#pragma once

// The background services that live for the whole run once the application view subscribes to
// them: each is rebuilt when what it depends on changes and disposed with its value.

#include "app/keep_alive_status.h"
#include "app/provider.h"
#include "mqtt/mqtt_proxy_config.h"

#include "korvane_app_export.h"

#include <memory>
#include <optional>

namespace korvane {

class PositionService;

// The started position service over a sharer bound to the radio session, while "position.share"
// is on and the radio can send; null otherwise. Rebuilt (the previous one disposed) when
// sharing, readiness, the interval or the node database changes; a change notifier (every
// status change).
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<PositionService>> positionServiceProvider;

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
