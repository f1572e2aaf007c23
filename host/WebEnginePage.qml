import QtQuick
import QtWebEngine
import KorvaneHost

// One web page for a sheet, pinned to the origin of the `url` it was opened with: navigations
// and new windows go through HostWebView.admit(), which keeps the page's own origin here and
// hands other web links to the browser. An off-the-record profile, JavaScript on, no local file
// access; permission requests, downloads and file pickers are refused. A press does not take
// the keyboard. `pageFinished` comes
// whenever a page has finished loading, well or not.
Item {
    id: root

    // The page to open; set once, by whoever loads this component.
    property url url
    readonly property WebEngineView view: webView

    signal pageFinished()

    objectName: "hostWebPage"

    Component.onCompleted: webView.url = root.url

    WebEngineProfile {
        id: pageProfile
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
        persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
        onDownloadRequested: download => download.cancel()
    }

    WebEngineView {
        id: webView
        objectName: "hostWebView"
        anchors.fill: parent
        profile: pageProfile
        // Pointer gestures belong to the page, the keyboard stays with the sheet around it, so
        // that Esc and the back keys still close it.
        activeFocusOnPress: false
        settings.javascriptEnabled: true
        settings.javascriptCanOpenWindows: true
        settings.localContentCanAccessFileUrls: false
        settings.localContentCanAccessRemoteUrls: false
        settings.pluginsEnabled: false
        settings.screenCaptureEnabled: false
        settings.allowGeolocationOnInsecureOrigins: false

        onNavigationRequested: request => {
            // Without the service nothing is followed.
            if (HostWebView && HostWebView.admit(root.url, request.url, request.isMainFrame))
                request.accept();
            else
                request.reject();
        }
        onNewWindowRequested: request => {
            if (HostWebView && HostWebView.admit(root.url, request.requestedUrl, true))
                webView.url = request.requestedUrl;
        }
        onFeaturePermissionRequested: (securityOrigin, feature) => {
            webView.grantFeaturePermission(securityOrigin, feature, false);
            if (HostWebView)
                HostWebView.noteRefusedPermission(securityOrigin, feature);
        }
        onFileDialogRequested: request => {
            request.accepted = true;
            request.dialogReject();
        }
        onRegisterProtocolHandlerRequested: request => request.reject()
        onLoadingChanged: loadRequest => {
            if (loadRequest.status === WebEngineView.LoadSucceededStatus
                    || loadRequest.status === WebEngineView.LoadFailedStatus)
                root.pageFinished();
        }
    }
}
