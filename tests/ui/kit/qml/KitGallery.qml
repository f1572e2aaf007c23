import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Korvane

// A page of every view kit item, for the screenshot test.
Window {
    id: window
    width: 1100
    height: 760
    visible: true
    color: Theme.pageBackground
    title: "Korvane Mesh: view kit"

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.colors.primary
    Material.background: Theme.pageBackground
    Material.foreground: Theme.colors.onSurface

    ToastsHost {
        anchors.fill: parent

        Row {
            x: 24
            y: 24
            spacing: 32

            Column {
                width: 420
                spacing: 16

                SectionCard {
                    objectName: "radioCard"
                    title: "Радио"
                    footer: "Изменения отправляются на ноду после подтверждения."

                    MeshTile {
                        title: "LoRa"
                        subtitle: "Регион, пресет модема, число переходов"
                        leading: Icon { name: "settings_input_antenna" }
                        tappable: true
                    }
                    MeshTile {
                        title: "Автоподключение"
                        subtitle: "К последней ноде при запуске"
                        leading: Icon { name: "bluetooth" }
                        trailing: Switch { checked: true }
                    }
                    MeshTile {
                        title: "Публичный ключ"
                        hint: Icon { name: "info"; size: 16 }
                        subtitle: "q8ZpY0vJ3mVJb5xWZf2qk1m4o0pH7m2nQ9sTtYyLqWc="
                        leading: Icon { name: "key" }
                    }
                    MeshTile {
                        title: "Выбранная строка"
                        selected: true
                        leading: Icon { name: "check" }
                        tappable: true
                    }
                }

                WarningNote {
                    text: "\"admin\" — зарезервированное имя канала модуля"
                }

                SectionCard {
                    title: "Нода"

                    Item {
                        width: parent.width
                        height: facts.height + 32
                        InfoGrid {
                            id: facts
                            x: 16
                            y: 16
                            width: parent.width - 32
                            items: [
                                { label: "SNR", value: "7,5 дБ" },
                                { label: "Заряд", value: "87 %" },
                                { label: "Высота", value: "120 м" },
                                { label: "Сигнал", value: "−92 дБм", color: Theme.colors.error },
                            ]
                        }
                    }
                }
            }

            Column {
                width: 380
                // Below the toasts at the top end corner.
                topPadding: 240
                spacing: 24

                Row {
                    spacing: 16
                    NodeAvatar { objectName: "whiteAvatar"; num: 0xFFFFFF; shortName: "AB"; size: 64 }
                    NodeAvatar { objectName: "blackAvatar"; num: 0; shortName: "CD"; size: 64 }
                    NodeAvatar { num: 0x12345678; shortName: "   "; size: 40 }
                    NodeAvatar { num: 0x2E9E8F; shortName: "TEAL"; size: 36 }
                }

                Rectangle {
                    width: 380
                    height: 220
                    radius: Theme.cardRadius
                    color: Theme.colors.surfaceContainer

                    EmptyState {
                        anchors.fill: parent
                        icon: "hub"
                        text: "Нод пока нет.\nПодключитесь к своей ноде."
                    }
                }
            }
        }
    }

    Component.onCompleted: {
        Toasts.success("Настройки сохранены");
        Toasts.error("Нода не подтвердила команду");
        Toasts.show("Нажмите, чтобы открыть чат", ToastKind.Info, () => {});
    }
}
