#include "app/keep_alive_status.h"

using namespace Qt::StringLiterals;

namespace korvane {

std::optional<KeepAliveStatus> keepAliveStatus(RadioState state, const QString& targetTitle,
    MqttProxyState proxyState, const QString& proxyStatusText)
{
    QString text;
    switch (state) {
    case RadioState::idle:
        return std::nullopt;
    case RadioState::ready:
        text = u"Подключено"_s;
        break;
    case RadioState::waitingReconnect:
        text = u"Отключено"_s;
        break;
    case RadioState::connecting:
    case RadioState::configuring:
    case RadioState::loadingNodes:
        text = u"Подключение"_s;
        break;
    }
    if (proxyState != MqttProxyState::inactive)
        text += u" · MQTT: "_s + proxyStatusText;
    QString title = u"Korvane Mesh"_s;
    if (!targetTitle.isEmpty())
        title += u": "_s + targetTitle;
    return KeepAliveStatus { .text = text, .title = title };
}

} // namespace korvane
