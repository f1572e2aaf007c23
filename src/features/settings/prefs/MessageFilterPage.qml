pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The message word filter: the switch over every chat, then the entries (words, or "regex:" and
// a pattern) as chips with a field to add one. MessageFilterPageModel stores and checks.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property MessageFilterPageModel model: pageModel

    objectName: "messageFilterPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    MessageFilterPageModel {
        id: pageModel
    }

    header: PageAppBar {
        title: "Фильтр сообщений"
        showBack: root.canGoBack
        router: root.router
    }

    function add() {
        if (pageModel.add(wordField.text))
            wordField.clear();
    }

    PageContent {
        id: body
        objectName: "messageFilterScroller"
        anchors.fill: parent
        spacing: 16

        SectionCard {
            width: body.columnWidth

            PreferenceSwitchRow {
                objectName: "filterOn"
                title: "Фильтровать все диалоги"
                subtitle: "Скрывать сообщения, содержащие фильтры, в каждом канале и ЛС. Выключить для одного разговора — в его меню."
                checked: pageModel.on
                onSwitched: on => pageModel.setOn(on)
            }
        }

        SectionCard {
            width: body.columnWidth
            title: "Фильтруемые слова"

            Column {
                width: parent ? parent.width : 0
                padding: 16
                spacing: 12

                Text {
                    width: parent.width - 32
                    text: "Сообщения, содержащие эти слова, будут скрыты. Слово ищется целиком, без учёта регистра; regex:шаблон — регулярное выражение."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodySmall
                    color: Theme.secondaryText
                }

                RowLayout {
                    width: parent.width - 32
                    spacing: 4

                    InputField {
                        id: wordField
                        objectName: "filterWordField"
                        Layout.fillWidth: true
                        placeholderText: "Слово или regex:шаблон"
                        Accessible.name: "Слово или regex:шаблон"
                        onAccepted: root.add()
                    }
                    IconButton {
                        objectName: "filterAdd"
                        iconName: "add"
                        tip: "Добавить"
                        onClicked: root.add()
                    }
                }

                Text {
                    objectName: "filterEmpty"
                    visible: pageModel.words.length === 0
                    width: parent.width - 32
                    text: "Фильтр слов не настроен"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodySmall
                    color: Theme.secondaryText
                }

                Flow {
                    objectName: "filterChips"
                    visible: pageModel.words.length > 0
                    width: parent.width - 32
                    // 4 between rows; each chip keeps 4 more at its end, 8 between chips.
                    spacing: 4

                    Repeater {
                        model: pageModel.chips
                        delegate: Item {
                            id: chipSlot
                            required property var modelData
                            required property int index
                            width: chip.width + 4
                            height: chip.height

                            Chip {
                                id: chip
                                objectName: "filterChip:" + chipSlot.index
                                label: chipSlot.modelData.label
                                iconName: chipSlot.modelData.regex ? "code" : ""
                                accessibleName: chipSlot.modelData.word
                                rightPadding: 36

                                IconButton {
                                    objectName: "filterChipDelete"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 32
                                    height: 32
                                    iconName: "close"
                                    iconSize: 16
                                    tip: "Удалить"
                                    onClicked: pageModel.remove(chipSlot.modelData.word)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
