import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Korvane

// One page of a stack: a header with the back button, the page's title and the link badge, and
// the screen of its route. Routes whose screens are not there yet show a placeholder naming the
// screen, its location and its arguments, so every location can be walked to.
//
// The page is a focus scope that takes the keyboard whenever it becomes the page on screen, so a
// page that is no longer shown (another tab, a page above it) never receives keys; what had the
// focus inside it gets it back when the page shows again.
FocusScope {
    id: root

    required property AppRouter router
    property bool canGoBack: false
    property string pageLocation
    property string pageView
    property var pageArguments: ({})
    property int kind: 0
    property int key: 0
    // The window's width as the shell measures it; the screens that lay out by the window's
    // width take it from here, so a tab out of the scene keeps its layout.
    property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool notFound: pageView === "NotFoundPage"
    readonly property bool shown: key !== 0 && router.shownPageKey === key

    objectName: "page:" + pageLocation
    clip: true

    onShownChanged: if (shown) forceActiveFocus()
    Component.onCompleted: if (shown) forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    // The one table of built screens, by view name; a route whose screen is built shows that
    // screen instead of the placeholder.
    readonly property var screens: ({
        "ConnectionPage": connectionScreen,
        "ChatPage": chatScreen,
        "ConfigSectionPage": configSectionScreen,
        "FixedPositionPicker": fixedPositionPickerScreen,
        "NodesPage": nodesScreen,
        "SettingsPage": settingsScreen,
        "ChannelsPage": channelsScreen,
        "ChannelEditPage": channelEditScreen,
        "ChannelSharePage": channelShareScreen,
        "ChannelImportPage": channelImportScreen,
        "ChannelScanPage": channelScanScreen,
        "UserConfigPage": userConfigScreen,
        "AdministrationPage": administrationScreen,
        "BackupPage": backupScreen,
        "DataSettingsPage": dataSettingsScreen,
        "MirrorSettingsPage": mirrorSettingsScreen,
        "TracerouteLogPage": tracerouteLogScreen,
        "TraceroutePage": tracerouteScreen,
        "MapPage": mapScreen,
        "NodeDetailPage": nodeDetailScreen,
        "AppSettingsPage": appSettingsScreen,
        "AreaPickerPage": areaPickerScreen,
        "MessageFilterPage": messageFilterScreen,
        "TelemetryPage": telemetryScreen,
        "JournalPage": journalScreen,
        "ReportPage": reportScreen,
        "ReportLogPage": reportLogScreen
    })

    Component {
        id: connectionScreen
        ConnectionPage { }
    }

    Component {
        id: chatScreen
        ChatPage { }
    }

    Component {
        id: configSectionScreen
        ConfigSectionPage { }
    }

    Component {
        id: fixedPositionPickerScreen
        FixedPositionPicker { }
    }

    Component {
        id: nodesScreen
        NodesPage { }
    }

    Component {
        id: settingsScreen
        SettingsPage { }
    }

    Component {
        id: channelsScreen
        ChannelsPage { }
    }

    Component {
        id: channelEditScreen
        ChannelEditPage { }
    }

    Component {
        id: channelShareScreen
        ChannelSharePage { }
    }

    Component {
        id: channelImportScreen
        ChannelImportPage { }
    }

    Component {
        id: channelScanScreen
        ChannelScanPage { }
    }

    Component {
        id: userConfigScreen
        UserConfigPage { }
    }

    Component {
        id: administrationScreen
        AdministrationPage { }
    }

    Component {
        id: backupScreen
        BackupPage { }
    }

    Component {
        id: dataSettingsScreen
        DataSettingsPage { }
    }

    Component {
        id: mirrorSettingsScreen
        MirrorSettingsPage { }
    }

    Component {
        id: tracerouteLogScreen
        TracerouteLogPage { }
    }

    Component {
        id: tracerouteScreen
        TraceroutePage { }
    }

    Component {
        id: mapScreen
        MapPage { }
    }

    Component {
        id: nodeDetailScreen
        NodeDetailPage { }
    }

    Component {
        id: appSettingsScreen
        AppSettingsPage { }
    }

    Component {
        id: areaPickerScreen
        AreaPickerPage { }
    }

    Component {
        id: messageFilterScreen
        MessageFilterPage { }
    }

    Component {
        id: telemetryScreen
        TelemetryPage { }
    }

    Component {
        id: journalScreen
        JournalPage { }
    }

    Component {
        id: reportScreen
        ReportPage { }
    }

    Component {
        id: reportLogScreen
        ReportLogPage { }
    }

    Loader {
        id: screen
        objectName: "routeScreen"
        anchors.fill: parent
        // A screen that asks for the keyboard (focus: true) gets it whenever its page does.
        focus: true
        active: sourceComponent !== null
        sourceComponent: root.screens[root.pageView] ?? null
        // A loaded component sees nothing of this file; the screen gets the router and its
        // route's arguments once made.
        onLoaded: {
            const connection = screen.item as ConnectionPage;
            if (connection) {
                connection.router = root.router;
                connection.shown = Qt.binding(() => root.shown);
            }
            const chat = screen.item as ChatPage;
            if (chat) {
                chat.chatId = Qt.binding(() => root.pageArguments.chatId ?? "");
                chat.router = Qt.binding(() => root.router);
                chat.shown = Qt.binding(() => root.shown);
                chat.windowWidth = Qt.binding(() => root.windowWidth);
            }
            const section = screen.item as ConfigSectionPage;
            if (section) {
                section.router = Qt.binding(() => root.router);
                section.section = Qt.binding(() => root.pageArguments.section ?? "");
                section.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const picker = screen.item as FixedPositionPicker;
            if (picker) {
                picker.router = Qt.binding(() => root.router);
                picker.pageKey = Qt.binding(() => root.key);
                picker.arguments = Qt.binding(() => root.pageArguments);
                picker.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const nodes = screen.item as NodesPage;
            if (nodes) {
                nodes.router = Qt.binding(() => root.router);
                nodes.nodeNum = Qt.binding(() => root.pageArguments.nodeNum ?? -1);
                nodes.canGoBack = Qt.binding(() => root.canGoBack);
                nodes.shown = Qt.binding(() => root.shown);
                nodes.windowWidth = Qt.binding(() => root.windowWidth);
            }
            const settingsHome = screen.item as SettingsPage;
            if (settingsHome) {
                settingsHome.router = Qt.binding(() => root.router);
                settingsHome.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const channels = screen.item as ChannelsPage;
            if (channels) {
                channels.router = Qt.binding(() => root.router);
                channels.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const channelEditor = screen.item as ChannelEditPage;
            if (channelEditor) {
                channelEditor.router = Qt.binding(() => root.router);
                // The flag before the index: the form is made for both at once.
                channelEditor.isNew = Qt.binding(() => root.pageArguments.isNew ?? false);
                channelEditor.channelIndex = Qt.binding(() => root.pageArguments.channelIndex ?? -1);
                channelEditor.canGoBack = Qt.binding(() => root.canGoBack);
                channelEditor.pageKey = Qt.binding(() => root.key);
            }
            const share = screen.item as ChannelSharePage;
            if (share) {
                share.router = Qt.binding(() => root.router);
                share.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const channelImport = screen.item as ChannelImportPage;
            if (channelImport) {
                channelImport.router = Qt.binding(() => root.router);
                channelImport.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const scan = screen.item as ChannelScanPage;
            if (scan) {
                scan.router = Qt.binding(() => root.router);
                scan.pageKey = Qt.binding(() => root.key);
                scan.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const owner = screen.item as UserConfigPage;
            if (owner) {
                owner.router = Qt.binding(() => root.router);
                owner.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const administration = screen.item as AdministrationPage;
            if (administration) {
                administration.router = Qt.binding(() => root.router);
                administration.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const backup = screen.item as BackupPage;
            if (backup) {
                backup.router = Qt.binding(() => root.router);
                backup.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const data = screen.item as DataSettingsPage;
            if (data) {
                data.router = Qt.binding(() => root.router);
                data.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const mirror = screen.item as MirrorSettingsPage;
            if (mirror) {
                mirror.router = Qt.binding(() => root.router);
                mirror.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const traceLog = screen.item as TracerouteLogPage;
            if (traceLog) {
                traceLog.router = Qt.binding(() => root.router);
                traceLog.nodeNum = Qt.binding(() => root.pageArguments.nodeNum ?? -1);
                traceLog.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const trace = screen.item as TraceroutePage;
            if (trace) {
                trace.router = Qt.binding(() => root.router);
                trace.tracerouteId = Qt.binding(() => root.pageArguments.tracerouteId ?? -1);
                trace.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const mapPage = screen.item as MapPage;
            if (mapPage) {
                mapPage.router = Qt.binding(() => root.router);
                mapPage.canGoBack = Qt.binding(() => root.canGoBack);
                mapPage.shown = Qt.binding(() => root.shown);
                mapPage.windowWidth = Qt.binding(() => root.windowWidth);
            }
            const nodeDetail = screen.item as NodeDetailPage;
            if (nodeDetail) {
                nodeDetail.router = Qt.binding(() => root.router);
                nodeDetail.nodeNum = Qt.binding(() => root.pageArguments.nodeNum ?? -1);
                nodeDetail.ownPage = Qt.binding(() => root.pageArguments.ownPage ?? false);
                nodeDetail.shown = Qt.binding(() => root.shown);
            }
            const preferences = screen.item as AppSettingsPage;
            if (preferences) {
                preferences.router = Qt.binding(() => root.router);
                preferences.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const areaPicker = screen.item as AreaPickerPage;
            if (areaPicker) {
                areaPicker.router = Qt.binding(() => root.router);
                areaPicker.pageKey = Qt.binding(() => root.key);
                areaPicker.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const messageFilter = screen.item as MessageFilterPage;
            if (messageFilter) {
                messageFilter.router = Qt.binding(() => root.router);
                messageFilter.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const telemetry = screen.item as TelemetryPage;
            if (telemetry) {
                telemetry.router = Qt.binding(() => root.router);
                telemetry.nodeNum = Qt.binding(() => root.pageArguments.nodeNum ?? -1);
                telemetry.kindName = Qt.binding(() => root.pageArguments.telemetryKind ?? "");
                telemetry.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const journal = screen.item as JournalPage;
            if (journal) {
                journal.router = Qt.binding(() => root.router);
                journal.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const report = screen.item as ReportPage;
            if (report) {
                report.router = Qt.binding(() => root.router);
                report.canGoBack = Qt.binding(() => root.canGoBack);
            }
            const reportLog = screen.item as ReportLogPage;
            if (reportLog) {
                reportLog.router = Qt.binding(() => root.router);
                reportLog.arguments = Qt.binding(() => root.pageArguments);
                reportLog.canGoBack = Qt.binding(() => root.canGoBack);
            }
        }
    }

    Rectangle {
        id: header
        visible: !screen.active
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: Theme.appBarColor

        IconButton {
            id: backButton
            objectName: "backButton"
            visible: root.canGoBack
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            iconColor: Theme.colors.onSurface
            tip: "Назад"
            onClicked: root.router.back()
        }

        Text {
            objectName: "pageTitle"
            anchors.left: backButton.visible ? backButton.right : parent.left
            anchors.leftMargin: backButton.visible ? 4 : 16
            anchors.right: badge.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.notFound ? "Страница не найдена" : root.pageView
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.titleLarge
            color: Theme.colors.onSurface
        }

        LinkBadge {
            id: badge
            router: root.router
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    PageContent {
        id: body
        visible: !screen.active
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Text {
            objectName: "placeholderText"
            width: body.columnWidth
            text: root.notFound
                ? "По адресу " + root.pageLocation + " ничего нет."
                : "Экран «" + root.pageView + "» ещё не готов.\n" + root.pageLocation
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyLarge
            color: Theme.colors.onSurface
        }

        Text {
            objectName: "placeholderArguments"
            visible: !root.notFound && text.length > 0
            width: body.columnWidth
            text: Object.keys(root.pageArguments || {}).sort()
                .map(name => name + ": " + root.pageArguments[name]).join("\n")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.secondaryText
        }

        Button {
            objectName: "notFoundHome"
            visible: root.notFound
            text: "Закрыть"
            onClicked: root.router.back()
        }
    }

    // Pages that slide in from the end (the area picker, the fixed position picker) close with a
    // swipe from the start edge.
    Item {
        visible: root.kind === 2
        anchors.left: parent.left
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: 24

        DragHandler {
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            onActiveChanged: {
                if (!active && centroid.position.x - centroid.pressPosition.x > 80)
                    root.router.back();
            }
        }
    }
}
