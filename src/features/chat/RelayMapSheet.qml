import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The mirror's map of the gateways that relayed one message, in a sheet of 92 % of the window:
// "Открыть в браузере", the title and "Готово" on top, a thin bar until the first page has
// finished, and the host's web view below, which takes every drag that starts on it (the sheet
// cannot be dragged closed). "Готово", a press outside, Esc and the back keys close it. Where the
// host has no web view, show() hands the page to the browser instead. Made for one opening and
// destroyed when closed.
BottomSheet {
    id: root

    property string url
    readonly property RelayMapModel model: relayModel
    readonly property Item view: viewLoader.item as Item

    // Opens the sheet, or the browser when pages cannot be shown here.
    function show() {
        if (relayModel.embedded && root.url.length > 0) {
            viewLoader.setSource(relayModel.viewComponent, { url: root.url });
            open();
            return;
        }
        relayModel.openInBrowser();
        destroy();
    }

    objectName: "relayMapSheet"
    heightRatio: 0.92
    showHandle: true
    dragToClose: false
    scrollable: false

    onClosed: destroy()

    RelayMapModel {
        id: relayModel
        url: root.url
    }

    ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 8
            spacing: 4

            IconButton {
                objectName: "relayBrowserButton"
                iconName: "open_in_browser"
                tip: "Открыть в браузере"
                onClicked: relayModel.openInBrowser()
            }
            Label {
                objectName: "relayTitle"
                Layout.fillWidth: true
                text: "Ретрансляции"
                textFormat: Text.PlainText
                font: Theme.titleMedium
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Button {
                objectName: "relayDoneButton"
                flat: true
                text: "Готово"
                onClicked: root.close()
            }
        }

        ProgressBar {
            objectName: "relayLoadingBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 4
            visible: relayModel.loading
            indeterminate: true
        }

        // The host's page component: `url` set here, `pageFinished()` when a page has loaded.
        Loader {
            id: viewLoader
            objectName: "relayView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The component comes from the host: its signal is looked up by name.
            onLoaded: {
                const finished = "pageFinished";
                item[finished].connect(relayModel.pageFinished);
            }

            // A press on the page hands the keyboard back to the sheet, so that Esc closes it.
            // The handler only watches: the press itself goes on to the page.
            PointHandler {
                onActiveChanged: {
                    if (active)
                        root.forceActiveFocus();
                }
            }
        }
    }

}
