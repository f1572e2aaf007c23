#pragma once

#include "core/platform/web_view_service.h"

#include <QPointer>
#include <QUrl>

namespace korvane {

class LinkOpener;

// The embedded web view of the desktop build, on Qt WebEngine: viewComponent() is a page
// (WebEnginePage.qml) with an off-the-record profile, JavaScript on, no access to local files,
// every permission request and download refused. The page stays on the origin it was opened
// with: admit() applies WebOriginPolicy to each navigation and new window, and hands links to
// other web origins to the link opener. Chromium cannot start as root with its sandbox, so the
// service reports itself unavailable there unless the sandbox is switched off
// (QTWEBENGINE_DISABLE_SANDBOX=1 or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS); pages then go to
// the browser. QtWebEngineQuick::initialize() must run before the application object. Registers
// itself as the QML singleton KorvaneHost.HostWebView for its page. UI thread.
class WebEngineViewService final : public WebViewService {
    Q_OBJECT

public:
    explicit WebEngineViewService(LinkOpener* opener, QObject* parent = nullptr);
    ~WebEngineViewService() override;

    QUrl viewComponent() const override;

    // Whether the page opened on `page` follows a navigation to `target` (in its main frame or
    // in a frame inside it); a link to another web origin goes to the link opener instead.
    Q_INVOKABLE bool admit(const QUrl& page, const QUrl& target, bool mainFrame = true);
    // A permission request of the page was refused.
    Q_INVOKABLE void noteRefusedPermission(const QUrl& origin, int feature);

    // Chromium would refuse to start in this process: running as root with its sandbox on.
    static bool sandboxBlocksStart();

private:
    QPointer<LinkOpener> m_opener;
};

} // namespace korvane
