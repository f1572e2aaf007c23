import QtQuick
import QtQuick.Controls
import Korvane

// The contact dialog of a node: its name as the title, the QR code of its contact link on white
// and how to use it; "Скопировать ссылку" copies the link and leaves the dialog open, "Закрыть"
// closes it. Open it with showContactQr().
Dialog {
    id: root

    property NodeDetailModel model
    property string link

    // Shows the contact of the page's node.
    function showContactQr() {
        if (!model || model.contactLink.length === 0)
            return;
        title = model.title;
        link = model.contactLink;
        open();
    }

    objectName: "contactQrDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 24
    topPadding: 16

    CloseOnBack {
        popup: root
    }

    background: Rectangle {
        color: Theme.colors.surfaceContainerHigh
        radius: 28
    }

    header: Text {
        objectName: "contactQrTitle"
        width: 260 + 48
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Theme.titleLarge
        color: Theme.colors.onSurface
    }

    contentItem: Column {
        width: 260
        spacing: 8

        QrCodeImage {
            objectName: "contactQrCode"
            text: root.link
            size: 244
            margin: 8
        }

        Text {
            width: 260
            text: "Отсканируйте в Meshtastic, чтобы добавить контакт"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.colors.onSurface
        }
    }

    footer: Flow {
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 16
        spacing: 8
        layoutDirection: Qt.RightToLeft

        Button {
            objectName: "contactQrClose"
            text: "Закрыть"
            flat: true
            onClicked: root.close()
        }
        Button {
            objectName: "contactQrCopy"
            text: "Скопировать ссылку"
            flat: true
            onClicked: root.model.copyContactLink()
        }
    }
}
