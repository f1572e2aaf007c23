import QtQuick
import QtQuick.Controls
import Korvane

// The owner editor ("/settings/user"): the app bar, then the panel saying why there is no form,
// a spinner while the own node or the firmware record is on its way, or the card with the node's
// id and hardware model, the form under "Сведения о пользователе" (no input while the radio
// cannot send) and the save bar. UserConfigPageModel decides what shows.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property UserConfigPageModel model: pageModel

    objectName: "userConfigPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    UserConfigPageModel {
        id: pageModel
    }

    header: PageAppBar {
        title: "Настройки пользователя"
        showBack: root.canGoBack
        router: root.router
    }

    EmptyState {
        objectName: "userMessage"
        anchors.fill: parent
        visible: pageModel.messageText.length > 0
        icon: "link_off"
        text: pageModel.messageText
    }

    BusyRing {
        objectName: "userLoading"
        anchors.centerIn: parent
        visible: pageModel.loading
        running: visible
    }

    PageContent {
        id: body
        objectName: "userScroller"
        anchors.fill: parent
        visible: pageModel.showsForm

        SectionCard {
            objectName: "userNodeCard"
            width: body.columnWidth

            MeshTile {
                objectName: "userNodeId"
                title: "ID ноды"
                subtitle: pageModel.nodeId
            }
            MeshTile {
                objectName: "userHardwareModel"
                title: "Модель оборудования"
                subtitle: pageModel.hardwareModel
            }
        }

        SettingsFormView {
            width: body.columnWidth
            form: pageModel.form
            defaultGroupTitle: "Сведения о пользователе"
            inputBlocked: pageModel.inputBlocked
        }

        SaveBar {
            width: body.columnWidth
            form: pageModel.form
            confirmText: pageModel.confirmText
            secondNote: "После сохранения значений нода перезагрузится."
            onSaveRequested: pageModel.save()
        }
    }
}
