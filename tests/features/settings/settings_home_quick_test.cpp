// Qt Quick Test runner for the settings home: the page runs against a container over a temporary
// folder whose release lookup asks a loopback HTTP server and whose session can connect to the
// fake radio on 127.0.0.1. The rig singleton gives the QML cases what only C++ can do: the mirror
// settings, connecting the radio, the clipboard, the toasts and the release feed's requests.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/update_providers.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "mirror/mirror_config.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "support/fake_link_opener.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/http_test_server.h"
#include "support/qml_warnings.h"
#include "support/reserved_port.h"

#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The release `tag` with one paragraph of notes; "0.1.0" is the running version's own.
    QByteArray releaseJson(const QString& tag)
    {
        return "{\"tag_name\":\"v" + tag.toUtf8()
            + "\",\"html_url\":\"https://example.org/r\",\"body\":\"Fixes.\"}";
    }

} // namespace

class SettingsHomeRig : public QObject {
    Q_OBJECT

public:
    SettingsHomeRig() { routeReleases(); }

    // A mirror address on this machine where nothing answers: an enabled mirror starts loading
    // at once, and no test asks a host outside this machine.
    Q_INVOKABLE QString closedMirror() const
    {
        return u"https://127.0.0.1:%1"_s.arg(m_closedMirror.port());
    }

    // Stores the mirror settings; the page follows them.
    Q_INVOKABLE void setMirror(bool enabled, const QString& address)
    {
        std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
        db->setSetting(MirrorConfig::addressKey(), address).waitForFinished();
        db->setSetting(MirrorConfig::enabledKey(), enabled ? u"true"_s : u"false"_s)
            .waitForFinished();
    }

    Q_INVOKABLE void connectRadio() { container->read(radioProvider)->connect(radio.target()); }
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy();
    }

    Q_INVOKABLE QString clipboardText() { return Clipboard::text(); }
    Q_INVOKABLE void setClipboardText(const QString& text) { Clipboard::setText(text); }

    // The newest toast's text; empty without one.
    Q_INVOKABLE QString newestToast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }
    Q_INVOKABLE void clearToasts()
    {
        Toasts& toasts = *Toasts::instance();
        while (toasts.rowCount() > 0)
            toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
    }

    Q_INVOKABLE int releaseRequests() { return server.requestCount(); }
    // Holds the release feed's answers back (a check then runs until released).
    Q_INVOKABLE void holdReleases(bool hold)
    {
        m_held = hold;
        routeReleases();
    }
    // The release the feed announces from now on; "0.1.0" is the running version's own.
    Q_INVOKABLE void announce(const QString& tag)
    {
        m_tag = tag;
        routeReleases();
    }
    // The update check runs (the banner's release is being read).
    Q_INVOKABLE bool releaseLoading() { return container->read(latestReleaseProvider).isLoading(); }
    Q_INVOKABLE int linksOpened() { return int(platform.linkOpener->opened.size()); }

    test::FakeRadio radio;
    test::FakePlatform platform;
    test::HttpTestServer server;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;

private:
    void routeReleases()
    {
        test::HttpResponse answer = test::HttpResponse::ok(releaseJson(m_tag));
        answer.trickleBytes = m_held ? 16 : 0;
        answer.trickleInterval = std::chrono::milliseconds(m_held ? 60 : 0);
        server.route(u"/repos/quenmoor/Korvane-Mesh-Client/releases/latest"_s, answer);
    }

    QString m_tag = u"0.1.0"_s;
    bool m_held = false;
    test::ReservedPort m_closedMirror;
};

class SettingsHomeTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new SettingsHomeRig();
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        m_rig->container->overrideValue(releaseLookupProvider,
            std::make_shared<const ReleaseLookup>(QUrl(m_rig->server.baseUrl())));
        prepareNodeDb(*m_rig->container);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        m_rig->container->attachTo(*engine);
        qmlRegisterSingletonInstance("KorvaneTest", 1, 0, "Rig", m_rig);
    }
    void cleanupTestCase()
    {
        m_rig->container->dispose();
        delete m_rig;
    }

private:
    SettingsHomeRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(settings_home, korvane::SettingsHomeTestSetup)

#include "settings_home_quick_test.moc"
