pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The application's own preferences in six cards: appearance, notifications, chat, map, far
// nodes and sharing the computer's position. Every control shows one stored setting and stores
// a new value at once (AppSettings); AppSettingsPageModel gives what is built from more than one
// setting and runs the rules (permission requests, the radius field, the tile cache).
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property AppSettingsPageModel model: pageModel

    objectName: "appSettingsPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    AppSettingsPageModel {
        id: pageModel
    }

    header: PageAppBar {
        title: "Приложение"
        showBack: root.canGoBack
        router: root.router
    }

    component PrefLabel: Text {
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.bodyMedium
        color: Theme.colors.onSurface
    }

    component Swatches: Flow {
        id: swatchRow

        property var accents: []
        property string current
        property bool withNone: false
        property string namePrefix

        signal picked(string key)

        spacing: 8

        Repeater {
            model: swatchRow.accents
            delegate: ColorSwatch {
                required property var modelData
                objectName: swatchRow.namePrefix + modelData.key
                swatchColor: modelData.color
                title: modelData.title
                selected: swatchRow.current === modelData.key
                onClicked: swatchRow.picked(modelData.key)
            }
        }
        ColorSwatch {
            objectName: swatchRow.namePrefix + "off"
            visible: swatchRow.withNone
            none: true
            title: "Без подсветки"
            selected: swatchRow.current === "off"
            onClicked: swatchRow.picked("off")
        }
    }

    PageContent {
        id: body
        objectName: "appSettingsScroller"
        anchors.fill: parent
        spacing: 16

        SectionCard {
            objectName: "appearanceCard"
            width: body.columnWidth
            title: "Оформление"

            Column {
                width: parent ? parent.width : 0
                padding: 16
                spacing: 12

                SegmentedControl {
                    objectName: "themeSegments"
                    width: parent.width - 32
                    segments: pageModel.themes
                    segmentNamePrefix: "theme:"
                    currentValue: AppSettings.appTheme
                    onActivated: value => AppSettings.appTheme = value
                }

                PrefLabel {
                    width: parent.width - 32
                    text: "Цвет акцента"
                }

                Swatches {
                    objectName: "accentSwatches"
                    width: parent.width - 32
                    namePrefix: "accent:"
                    accents: pageModel.accents
                    current: AppSettings.accent
                    onPicked: key => AppSettings.accent = key
                }

                Column {
                    width: parent.width - 32
                    spacing: 2

                    PrefLabel {
                        width: parent.width
                        text: "Обращения ко мне"
                    }
                    Text {
                        width: parent.width
                        text: "Цвет сообщений с упоминанием или ответом на ваше"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.bodySmall
                        color: Theme.secondaryText
                    }
                }

                Swatches {
                    objectName: "mentionSwatches"
                    width: parent.width - 32
                    namePrefix: "mention:"
                    accents: pageModel.accents
                    withNone: true
                    current: AppSettings.mentionColor
                    onPicked: key => AppSettings.mentionColor = key
                }
            }
        }

        SectionCard {
            objectName: "notificationsCard"
            width: body.columnWidth
            title: "Уведомления"
            footer: "Приходят, пока приложение запущено (в том числе в фоне). Звук и баннеры — в системных настройках уведомлений."

            PreferenceSwitchRow {
                objectName: "notify:direct"
                title: "Личные сообщения"
                checked: AppSettings.notifyDirect
                onSwitched: on => pageModel.setNotify("direct", on)
            }
            PreferenceSwitchRow {
                objectName: "notify:reply"
                title: "Ответы на мои сообщения"
                checked: AppSettings.notifyReply
                onSwitched: on => pageModel.setNotify("reply", on)
            }
            PreferenceSwitchRow {
                objectName: "notify:reaction"
                title: "Реакции на мои сообщения"
                checked: AppSettings.notifyReaction
                onSwitched: on => pageModel.setNotify("reaction", on)
            }
            PreferenceSwitchRow {
                objectName: "notify:mention"
                title: "Упоминания моей ноды"
                subtitle: pageModel.mentionSubtitle
                checked: AppSettings.notifyMention
                onSwitched: on => pageModel.setNotify("mention", on)
            }
            PreferenceSwitchRow {
                objectName: "notify:traceroute"
                title: "Трассировка маршрута"
                subtitle: "Пришёл ответ на трассировку"
                checked: AppSettings.notifyTraceroute
                onSwitched: on => pageModel.setNotify("traceroute", on)
            }
        }

        SectionCard {
            objectName: "chatCard"
            width: body.columnWidth
            title: "Чат"

            PreferenceSwitchRow {
                objectName: "showImages"
                title: "Показывать картинки"
                subtitle: pageModel.imagesSubtitle
                checked: AppSettings.showImages
                onSwitched: on => AppSettings.showImages = on
            }
            PreferenceSwitchRow {
                objectName: "showIgnored"
                title: "Показывать скрытые сообщения"
                subtitle: "Сообщения игнорируемых нод — свёрнутыми, раскрываются нажатием. Выключено — их не видно совсем"
                checked: AppSettings.showIgnoredMessages
                onSwitched: on => AppSettings.showIgnoredMessages = on
            }
        }

        SectionCard {
            objectName: "mapCard"
            width: body.columnWidth
            title: "Карта"

            PreferenceSwitchRow {
                objectName: "mapRotate"
                title: "Вращение карты"
                subtitle: "Поворот двумя пальцами. Выключено — север всегда сверху."
                checked: AppSettings.mapRotate
                onSwitched: on => AppSettings.mapRotate = on
            }
            MeshTile {
                objectName: "tileCache"
                title: "Кэш карты"
                subtitle: pageModel.cacheText
                subtitleLines: 0
                trailing: Button {
                    objectName: "tileCacheClear"
                    flat: true
                    text: "Очистить"
                    enabled: pageModel.canClearCache
                    onClicked: pageModel.clearCache()
                }
            }
        }

        SectionCard {
            objectName: "areaCard"
            width: body.columnWidth
            title: "Дальние ноды"

            PreferenceSwitchRow {
                objectName: "areaEnabled"
                title: "Скрывать ноды дальше радиуса"
                subtitle: "В списке и на карте. Ноды без координат и своя нода не скрываются."
                checked: AppSettings.areaEnabled
                onSwitched: on => AppSettings.areaEnabled = on
            }
            MeshTile {
                objectName: "areaRadius"
                title: "Радиус"
                trailing: Item {
                    implicitWidth: 120
                    implicitHeight: 40

                    // Made anew at every change of the stored radius, so that a change made
                    // elsewhere replaces what is typed.
                    Repeater {
                        objectName: "areaRadiusRepeater"
                        model: [pageModel.radiusRevision]
                        delegate: InputField {
                            objectName: "areaRadiusField"
                            width: 120
                            text: pageModel.radiusText
                            Accessible.name: "Радиус"
                            inputMethodHints: Qt.ImhDigitsOnly
                            validator: RegularExpressionValidator {
                                regularExpression: /[0-9]*/
                            }
                            onAccepted: pageModel.submitRadius(text)
                        }
                    }
                }
            }
            MeshTile {
                objectName: "areaCentre"
                title: "Центр"
                subtitle: pageModel.centreText
                tappable: true
                onTapped: if (root.router) root.router.push("/settings/app/area")
            }
        }

        SectionCard {
            objectName: "positionCard"
            width: body.columnWidth
            title: "Позиция телефона"

            PreferenceSwitchRow {
                objectName: "positionShare"
                title: "Передавать позицию своей ноде"
                subtitle: "Для нод без GPS: координаты телефона уходят только своей ноде, в сеть их рассылает прошивка по своим настройкам. Работает, пока приложение открыто и подключено."
                checked: AppSettings.positionShare
                onSwitched: on => AppSettings.positionShare = on
            }
            Flow {
                objectName: "intervalChips"
                visible: AppSettings.positionShare
                width: parent ? parent.width : 0
                leftPadding: 16
                rightPadding: 16
                spacing: 8
                topPadding: 4
                bottomPadding: 8

                PrefLabel {
                    height: 32
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    text: "Не чаще чем раз в"
                }
                Repeater {
                    model: pageModel.intervals
                    delegate: ChoiceChip {
                        required property var modelData
                        objectName: "interval:" + modelData
                        label: modelData + " мин"
                        selected: AppSettings.positionIntervalMin === modelData
                        onClicked: AppSettings.positionIntervalMin = modelData
                    }
                }
            }
            MeshTile {
                objectName: "shareStatus"
                visible: AppSettings.positionShare
                title: "Состояние"
                subtitle: pageModel.shareStatusText
            }
        }
    }
}
