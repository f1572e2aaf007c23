/*
 * Decides at construction whether embedded pages can run, then judges the navigations passed to
 * admit(). The newest instance is kept in a file-wide guarded pointer, which the QML singleton's
 * factory reads when an engine first needs the object. admit() turns the policy's decision into
 * yes, no, or no with the target handed to the link opener.
 */
#include "host/web_engine_view_service.h"

#include "core/platform/link_opener.h"
#include "core/platform/web_origin_policy.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QQmlEngine>

#include <mutex>

#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcWebView, "korvane.host.webview", QtInfoMsg)

namespace korvane {

namespace {

    // The service the page's singleton answers with: the one made last that still exists.
    QPointer<WebEngineViewService> webEngineCurrent;

    void registerWebEngineSingleton()
    {
        // QML types are registered for the whole process, so later services skip this; the factory
        // reads the shared pointer instead of capturing one instance.
        static std::once_flag once;
        std::call_once(once, [] {
            qmlRegisterSingletonType<WebEngineViewService>(
                "KorvaneHost", 1, 0, "HostWebView", [](QQmlEngine*, QJSEngine*) -> QObject* {
                    QObject* service = webEngineCurrent.data();
                    // By default the engine owns what a singleton factory returns and would delete
                    // the service along with itself.
                    if (service)
                        QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
                    return service;
                });
        });
    }

} // namespace

WebEngineViewService::WebEngineViewService(LinkOpener* opener, QObject* parent)
    : WebViewService(parent)
    , m_opener(opener)
{
    webEngineCurrent = this;
    registerWebEngineSingleton();
    if (sandboxBlocksStart()) {
        qCInfo(lcWebView) << "running as root with the web engine's sandbox on: pages open in "
                             "the browser";
        setUnavailable(u"Встроенный просмотр страниц недоступен: страница откроется в браузере"_s);
    }
}

WebEngineViewService::~WebEngineViewService() = default;

QUrl WebEngineViewService::viewComponent() const
{
    return isAvailable() ? QUrl(u"qrc:/korvane/host/WebEnginePage.qml"_s) : QUrl();
}

bool WebEngineViewService::admit(const QUrl& page, const QUrl& target, bool mainFrame)
{
    switch (WebOriginPolicy(page).decide(target, mainFrame)) {
    case WebOriginPolicy::Decision::stay:
        return true;
    case WebOriginPolicy::Decision::browser:
        qCInfo(lcWebView) << "a link to another origin goes to the browser";
        // The opener is held by a guarded pointer; if it is gone, the page still does not follow
        // the link.
        if (m_opener)
            m_opener->open(target);
        return false;
    case WebOriginPolicy::Decision::refuse:
        // Logs the scheme alone, which keeps the full address out of the log.
        qCInfo(lcWebView) << "a navigation was refused:" << target.scheme();
        return false;
    }
    // Reached only by a value outside the cases above, which counts as a refusal.
    return false;
}

void WebEngineViewService::noteRefusedPermission(const QUrl& origin, int feature)
{
    qCInfo(lcWebView) << "permission" << feature << "refused to" << origin.host();
}

bool WebEngineViewService::sandboxBlocksStart()
{
    if (::geteuid() != 0)
        return false;
    // An unset or non-numeric variable reads as 0, and the decision then falls to the Chromium
    // flags.
    if (qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0)
        return false;
    return !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(u"--no-sandbox"_s);
}

} // namespace korvane
