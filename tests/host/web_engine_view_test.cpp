// The host's embedded web view on Qt WebEngine, in a real X window (run under xvfb-run, with the
// engine's sandbox switched off in the test's environment only): a page from a loopback HTTP
// server stays on its origin, other web origins reach the link opener, local files and
// permission requests are refused; and the relay sheet over a chat, with a screenshot kept as a
// test artefact.
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "data/database/app_database.h"
#include "host/web_engine_view_service.h"
#include "ui/theme/theme.h"

#include "support/fake_link_opener.h"
#include "support/fake_platform_services.h"
#include "support/fake_web_view.h"
#include "support/http_test_server.h"
#include "support/local_release_lookup.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The web engine must be set up before the application object, which the shared test
    // main makes.
    const bool webEngineReady = [] {
        QtWebEngineQuick::initialize();
        return true;
    }();

    const QByteArray webRelayPage = R"(<!doctype html><html><head><title>relay</title></head>
<body style="margin:0;height:2000px;background:#dfe">
<a id="other" href="OTHER/elsewhere">другой</a>
<a id="same" href="/relay/8">тот же</a>
<a id="file" href="file:///etc/hostname">файл</a>
<p>Шлюзы: 3</p>
</body></html>)";

    class WebEngineViewTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            if (QGuiApplication::platformName() != u"xcb"_s)
                GTEST_SKIP() << "needs an X display (run through xvfb-run)";
            ASSERT_TRUE(webEngineReady);
            ASSERT_FALSE(WebEngineViewService::sandboxBlocksStart())
                << "run with QTWEBENGINE_DISABLE_SANDBOX=1 as root";
            ASSERT_TRUE(mirror.isListening() && other.isListening());
            QByteArray page = webRelayPage;
            page.replace("OTHER", other.baseUrl().toUtf8());
            const test::HttpHeaders html { { "Content-Type", "text/html; charset=utf-8" } };
            mirror.route(u"/relay/7"_s, test::HttpResponse::ok(page, html));
            mirror.route(u"/relay/8"_s, test::HttpResponse::ok("<title>eight</title>", html));
            mirror.route(u"/moved"_s,
                test::HttpResponse::withStatus(
                    302, {}, { { "Location", other.url(u"/landed"_s).toEncoded() } }));
            other.route(u"/elsewhere"_s, test::HttpResponse::ok("<title>other</title>", html));
            other.route(u"/landed"_s, test::HttpResponse::ok("<title>landed</title>", html));
        }

        // The host's page on `url` in a window of its own.
        QQuickItem* openPage(const QUrl& url)
        {
            component = std::make_unique<QQmlComponent>(&engine, service.viewComponent());
            QObject* made = component->createWithInitialProperties({ { u"url"_s, url } });
            EXPECT_NE(made, nullptr) << component->errorString().toStdString();
            auto* page = qobject_cast<QQuickItem*>(made);
            if (!page)
                return nullptr;
            shownPage.reset(page);
            page->setParentItem(window.contentItem());
            page->setSize(QSizeF(640, 480));
            window.resize(640, 480);
            window.show();
            return page;
        }

        static QObject* viewOf(QQuickItem* page)
        {
            return page->property("view").value<QObject*>();
        }
        static QUrl urlOf(QQuickItem* page) { return viewOf(page)->property("url").toUrl(); }
        static QString titleOf(QQuickItem* page)
        {
            return viewOf(page)->property("title").toString();
        }
        static void runScript(QQuickItem* page, const QString& script)
        {
            QMetaObject::invokeMethod(viewOf(page), "runJavaScript", Q_ARG(QString, script));
        }
        // Lets the engine work for `ms` milliseconds.
        static void settle(int ms)
        {
            test::waitUntil([] { return false; }, std::chrono::milliseconds(ms));
        }

        test::HttpTestServer mirror;
        test::HttpTestServer other;
        test::FakeLinkOpener opener;
        WebEngineViewService service { &opener };
        QQmlEngine engine;
        std::unique_ptr<QQmlComponent> component;
        QQuickWindow window;
        // Last, so that the page and its web view go before the window and the engine also
        // when a case stops at a failed assertion.
        std::unique_ptr<QQuickItem> shownPage;
    };

    TEST_F(WebEngineViewTest, ThePageStaysOnItsOriginAndOtherOriginsGoToTheBrowser)
    {
        ASSERT_TRUE(service.isAvailable());
        QQuickItem* page = openPage(mirror.url(u"/relay/7"_s));
        ASSERT_NE(page, nullptr);
        QSignalSpy finished(page, SIGNAL(pageFinished()));
        const QUrl start = mirror.url(u"/relay/7"_s);
        ASSERT_TRUE(
            test::waitUntil([&] { return titleOf(page) == u"relay"_s && !finished.isEmpty(); },
                std::chrono::seconds(30)));
        EXPECT_EQ(mirror.requestCount(u"/relay/7"_s), 1);

        // A link to another port: the browser gets it, the view stays.
        runScript(page, u"document.getElementById('other').click()"_s);
        ASSERT_TRUE(test::waitUntil([&] { return opener.opened.size() == 1; }));
        EXPECT_EQ(opener.opened.constLast(), other.url(u"/elsewhere"_s));
        // window.open to another origin: the same.
        runScript(page, u"window.open('%1')"_s.arg(other.url(u"/elsewhere?w=1"_s).toString()));
        ASSERT_TRUE(test::waitUntil([&] { return opener.opened.size() == 2; }));
        EXPECT_EQ(opener.opened.constLast(), other.url(u"/elsewhere?w=1"_s));
        // A local file and a geolocation request are refused.
        runScript(page, u"document.getElementById('file').click()"_s);
        runScript(page,
            u"navigator.geolocation.getCurrentPosition("
            "() => document.title = 'geo granted', e => document.title = 'geo refused ' + e.code)"_s);
        ASSERT_TRUE(test::waitUntil([&] { return titleOf(page).startsWith(u"geo "_s); }));
        EXPECT_EQ(titleOf(page), u"geo refused 1"_s);
        settle(500);
        EXPECT_EQ(urlOf(page), start);
        EXPECT_EQ(other.requestCount(), 0);
        EXPECT_EQ(opener.opened.size(), 2);

        // A page that moves to another origin: the browser gets the new place, the view keeps
        // its page.
        runScript(page, u"location.href = '/moved'"_s);
        ASSERT_TRUE(test::waitUntil([&] { return opener.opened.size() == 3; }));
        EXPECT_EQ(opener.opened.constLast(), other.url(u"/landed"_s));
        settle(300);
        EXPECT_EQ(urlOf(page), start);
        EXPECT_EQ(other.requestCount(), 0);

        // The page's own origin loads in the view.
        runScript(page, u"document.getElementById('same').click()"_s);
        ASSERT_TRUE(test::waitUntil([&] { return titleOf(page) == u"eight"_s; }));
        EXPECT_EQ(urlOf(page), mirror.url(u"/relay/8"_s));
        EXPECT_EQ(opener.opened.size(), 3);
    }

    // The relay sheet over a chat with the real page in it: it loads, its bar goes, a drag on
    // the page leaves the sheet where it is; kept as a screenshot.
    TEST_F(WebEngineViewTest, RelaySheetOverAChat)
    {
        QTemporaryDir dir;
        test::FakePlatform platform;
        platform.webView->component = service.viewComponent();
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        test::keepReleaseLookupLocal(container);
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        container.read(databaseProvider)
            ->database()
            .insert(MessagesTable(),
                MessagesCompanion::insert(0x7301, 7, 0xFFFFFFFF, u"Слышно через шлюзы"_s,
                    QDateTime::currentDateTimeUtc().addSecs(-60),
                    { .channelKey = u"тест канал"_s,
                        .heardOnRadio = true,
                        .heardOnMirror = true,
                        .mirrorId = 7,
                        .relayCount = 3 }))
            .waitForFinished();

        QQuickStyle::setStyle(u"Material"_s);
        Theme::instance()->setDark(false);
        QQmlApplicationEngine appEngine;
        appEngine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(appEngine);
        appEngine.loadData("import QtQuick\n"
                           "import QtQuick.Controls\n"
                           "import QtQuick.Controls.Material\n"
                           "import Korvane\n"
                           "ApplicationWindow {\n"
                           "    width: 900; height: 700; visible: true\n"
                           "    color: Theme.pageBackground\n"
                           "    Material.theme: Material.Light\n"
                           "    Material.accent: Theme.colors.primary\n"
                           "    function showRelays(url) { feed.openRelays(url) }\n"
                           "    AppRouter { id: router }\n"
                           "    ChatFeed {\n"
                           "        id: feed\n"
                           "        anchors.fill: parent\n"
                           "        router: router\n"
                           "        chatId: \"тест канал\"\n"
                           "    }\n"
                           "}\n");
        ASSERT_EQ(appEngine.rootObjects().size(), 1);
        auto* appWindow = qobject_cast<QQuickWindow*>(appEngine.rootObjects().constFirst());
        ASSERT_NE(appWindow, nullptr);
        QQuickItem* root = appWindow->contentItem();
        ASSERT_TRUE(test::waitUntil([&] {
            return appWindow->isExposed() && test::findQuickItem(root, u"messageItem"_s, true);
        }));

        QMetaObject::invokeMethod(
            appWindow, "showRelays", Q_ARG(QVariant, mirror.url(u"/relay/7"_s).toString()));
        QQuickItem* webView = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                webView = test::findQuickItem(root, u"hostWebView"_s, true);
                return webView && webView->property("title").toString() == u"relay"_s;
            },
            std::chrono::seconds(30)));
        QQuickItem* bar = test::findQuickItem(root, u"relayLoadingBar"_s);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return !bar->isVisible(); }));
        QQuickItem* sheet = test::findQuickItem(root, u"sheetBody"_s, true);
        ASSERT_NE(sheet, nullptr);
        // Where the sheet rests once its opening transition has ended.
        QObject* popup = nullptr;
        for (QObject* object : appWindow->findChildren<QObject*>()) {
            if (object->inherits("QQuickPopup") && object->property("visible").toBool())
                popup = object;
        }
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return popup->property("opened").toBool(); }));
        const qreal sheetTop = sheet->mapToScene(QPointF(0, 0)).y();
        EXPECT_NEAR(appWindow->height() - sheetTop, appWindow->height() * 0.92, 40);

        // A drag that starts on the page stays with the page.
        const QPointF from = webView->mapToScene(QPointF(webView->width() / 2, 40));
        QTest::mousePress(appWindow, Qt::LeftButton, {}, from.toPoint());
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(appWindow, (from + QPointF(0, 30 * step)).toPoint(), 10);
        QTest::mouseRelease(appWindow, Qt::LeftButton, {}, (from + QPointF(0, 300)).toPoint());
        settle(400);
        EXPECT_NEAR(sheet->mapToScene(QPointF(0, 0)).y(), sheetTop, 1.0);
        EXPECT_TRUE(webView->isVisible());

        const QImage shot = test::settledGrab(appWindow);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(test::saveArtifact(
            shot, QStringLiteral(KORVANE_ARTIFACT_DIR), u"relay-sheet-over-chat.png"_s));

        // Esc closes the sheet also after a click on the page.
        QTest::mouseClick(appWindow, Qt::LeftButton, {}, from.toPoint());
        QTest::keyClick(appWindow, Qt::Key_Escape);
        EXPECT_TRUE(test::waitUntil([&] { return !test::findQuickItem(root, u"hostWebView"_s); }));
    }

} // namespace
} // namespace korvane
