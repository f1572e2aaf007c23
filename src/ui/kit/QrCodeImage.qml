import QtQuick
import Korvane

// A text's QR code on a white square: the code `size` pixels wide (crisp modules, drawn at the
// screen's pixel density) inside a white margin of `margin` pixels. A text that makes no code
// (too long) shows an error line in its place instead.
Rectangle {
    id: root

    property string text
    property int size: 260
    property int margin: 16
    readonly property bool fits: QrImages.fits(text)

    objectName: "qrCode"
    implicitWidth: size + 2 * margin
    implicitHeight: size + 2 * margin
    color: "white"

    Image {
        objectName: "qrCodeImage"
        anchors.centerIn: parent
        width: root.size
        height: root.size
        visible: root.fits
        source: root.fits ? QrImages.source(root.text) : ""
        sourceSize.width: Math.round(root.size * Screen.devicePixelRatio)
        sourceSize.height: Math.round(root.size * Screen.devicePixelRatio)
        smooth: false
        mipmap: false
        cache: false
        asynchronous: true
    }

    Text {
        objectName: "qrCodeError"
        anchors.centerIn: parent
        width: root.size
        visible: !root.fits
        text: "Текст слишком длинный для QR-кода"
        textFormat: Text.PlainText
        font: Theme.bodyMedium
        color: "#B3261E"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
