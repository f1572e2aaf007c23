pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The mirror page: the switch with the feed's state, the server's address with the address that
// will be used, the check that stores it, the reconnect of a feed that is down and the result
// line; below, the channels hidden from the chat list. MirrorPageModel decides everything shown.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property MirrorPageModel model: pageModel

    objectName: "mirrorSettingsPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    MirrorPageModel {
        id: pageModel
    }

    header: PageAppBar {
        title: "Зеркало"
        showBack: root.canGoBack
        router: root.router
    }

    PageContent {
        id: body
        objectName: "mirrorScroller"
        anchors.fill: parent
        spacing: 16

        SectionCard {
            width: body.columnWidth
            footer: "Адрес сервера зеркала: с него приходят чат и ноды из MQTT. Пока зеркало выключено, приложение к нему не обращается."

            MeshTile {
                objectName: "mirrorSwitchRow"
                width: parent ? parent.width : 0
                title: "Зеркало"
                subtitle: pageModel.subtitle
                leading: Icon {
                    name: "public"
                }
                trailing: Switch {
                    objectName: "mirrorSwitch"
                    checked: pageModel.on
                    enabled: !pageModel.checking
                    Accessible.name: "Зеркало"
                    onToggled: {
                        pageModel.toggle(checked);
                        checked = Qt.binding(() => pageModel.on);
                    }
                }
            }

            Column {
                width: parent ? parent.width : 0
                padding: 16
                spacing: 4

                InputField {
                    id: addressField
                    objectName: "mirrorAddress"
                    width: parent.width - 32
                    placeholderText: "Адрес, например mirror.example.org"
                    Accessible.name: "Адрес"
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                                      | Qt.ImhNoPredictiveText
                    text: pageModel.address
                    onTextEdited: pageModel.setAddress(text)
                    onAccepted: pageModel.checkAndEnable()
                }

                Text {
                    objectName: "mirrorUsed"
                    visible: text.length > 0
                    width: parent.width - 32
                    text: pageModel.usedText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodySmall
                    color: Theme.secondaryText
                }

                Text {
                    objectName: "mirrorAddressError"
                    visible: text.length > 0
                    width: parent.width - 32
                    text: pageModel.addressError
                    textFormat: Text.PlainText
                    font: Theme.bodySmall
                    color: Theme.colors.error
                }

                Flow {
                    width: parent.width - 32
                    spacing: 12
                    topPadding: 8

                    FilledButton {
                        objectName: "mirrorCheck"
                        text: pageModel.buttonText
                        enabled: pageModel.buttonEnabled
                        onClicked: pageModel.checkAndEnable()
                    }

                    BusyRing {
                        objectName: "mirrorChecking"
                        visible: pageModel.checking
                        running: visible
                        width: 20
                        height: 20
                        y: 10
                    }

                    Button {
                        objectName: "mirrorReconnect"
                        visible: pageModel.showsReconnect
                        flat: true
                        text: "Переподключить"
                        onClicked: pageModel.reconnect()
                    }
                }

                Text {
                    objectName: "mirrorResult"
                    visible: text.length > 0
                    width: parent.width - 32
                    text: pageModel.resultText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium
                    color: pageModel.resultIsError ? Theme.colors.error : "#34a853"
                }
            }
        }

        SectionCard {
            objectName: "mirrorHidden"
            visible: pageModel.hiddenRows.count > 0
            width: body.columnWidth
            footer: "Сообщения скрытых каналов не загружаются из зеркала. Вернёте канал — его лента подгрузится снова."

            Repeater {
                model: pageModel.hiddenRows
                delegate: MeshTile {
                    id: hiddenRow

                    required property string channelKey

                    objectName: "mirrorHidden:" + channelKey
                    width: parent ? parent.width : 0
                    title: channelKey
                    leading: Icon {
                        name: "visibility_off"
                    }
                    trailing: Button {
                        objectName: "mirrorUnhide"
                        flat: true
                        text: "Вернуть"
                        onClicked: pageModel.unhide(hiddenRow.channelKey)
                    }
                }
            }
        }
    }
}
