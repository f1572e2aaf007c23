import QtQuick
import QtQuick.Controls
import Korvane

// The last card of the settings home: the running version, the manual update check (a spinner
// and no tap while it runs) and the switch of the automatic check at start. AboutSectionModel
// does the work.
SectionCard {
    id: root

    readonly property AboutSectionModel model: aboutModel

    objectName: "aboutSection"
    title: "О приложении"

    AboutSectionModel {
        id: aboutModel
    }

    MeshTile {
        objectName: "aboutVersion"
        title: "Версия"
        leading: Icon {
            name: "info"
        }
        trailing: Text {
            objectName: "aboutVersionText"
            text: aboutModel.version
            textFormat: Text.PlainText
            font: Theme.bodyMedium
            color: Theme.secondaryText
        }
    }

    MeshTile {
        objectName: "aboutCheck"
        title: "Проверить обновления"
        tappable: !aboutModel.checking
        leading: Icon {
            name: "system_update"
        }
        trailing: aboutModel.checking ? checkSpinner : null
        onTapped: aboutModel.check()

        BusyRing {
            id: checkSpinner
            objectName: "aboutChecking"
            visible: aboutModel.checking
            running: visible
            width: 20
            height: 20
            padding: 0
        }
    }

    MeshTile {
        objectName: "aboutAutoCheck"
        title: "Проверять при запуске"
        leading: Icon {
            name: "update"
        }
        trailing: Switch {
            objectName: "aboutAutoCheckSwitch"
            checked: aboutModel.autoCheck
            Accessible.name: "Проверять при запуске"
            onToggled: {
                aboutModel.autoCheck = checked;
                checked = Qt.binding(() => aboutModel.autoCheck);
            }
        }
    }
}
