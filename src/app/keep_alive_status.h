#pragma once

#include "core/radio/radio_state.h"
#include "mqtt/mqtt_proxy_state.h"

#include "korvane_app_export.h"

#include <QString>

#include <optional>

namespace korvane {

// What a keep-alive service shows while the application works in the background: a title
// ("Korvane Mesh" and the radio's name) and a line on the link and the MQTT proxy. A plain value.
struct KORVANE_APP_EXPORT KeepAliveStatus {
    QString text;
    QString title;

    bool operator==(const KeepAliveStatus&) const = default;
};

// The status for the radio link in `state` to the target titled `targetTitle` (empty without a
// target) and the MQTT proxy in `proxyState` with its `proxyStatusText`; none while the link is
// idle.
KORVANE_APP_EXPORT std::optional<KeepAliveStatus> keepAliveStatus(RadioState state,
    const QString& targetTitle, MqttProxyState proxyState, const QString& proxyStatusText);

} // namespace korvane
