import QtQuick
import QtQuick.Controls
import Korvane

// The MQTT section's proxy card. Until the radio's stored MQTT settings hand their traffic to a
// client (`wanted`), only a note; then the switch of the application's proxy with its status, and
// while connected the traffic counters. MqttProxyCardModel decides.
Column {
    id: root

    // The stored MQTT module is on and hands its traffic to a client (not the form's values).
    property bool wanted: false
    readonly property MqttProxyCardModel model: cardModel

    objectName: "mqttProxyCard"
    width: parent ? parent.width : implicitWidth

    MqttProxyCardModel {
        id: cardModel
        wanted: root.wanted
    }

    WarningNote {
        objectName: "mqttProxyNote"
        visible: !cardModel.wanted
        width: root.width
        text: "Сохраните настройки: прокси подключится, когда клиент-прокси будет включён в ноде."
    }

    SectionCard {
        visible: cardModel.wanted
        width: root.width

        MeshTile {
            objectName: "mqttProxyRow"
            title: "Подключение к MQTT через прокси"
            subtitle: cardModel.statusText
            subtitleLines: 0
            subtitleColor: cardModel.statusTone === "primary" ? Theme.colors.primary
                         : cardModel.statusTone === "error" ? Theme.colors.error
                         : Theme.secondaryText
            leading: Icon {
                name: "dns"
            }
            trailing: Switch {
                objectName: "mqttProxySwitch"
                checked: cardModel.proxyLocal
                Accessible.name: "Подключение к MQTT через прокси"
                onToggled: {
                    cardModel.setProxyLocal(checked);
                    checked = Qt.binding(() => cardModel.proxyLocal);
                }
            }
        }

        MeshTile {
            objectName: "mqttTrafficRow"
            visible: cardModel.showsTraffic
            title: "Трафик"
            subtitle: cardModel.trafficText
            leading: Icon {
                name: "swap_vert"
            }
        }
    }
}
