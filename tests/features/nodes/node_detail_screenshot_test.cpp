// A screenshot of one node's page in a real X window (run under xvfb-run), kept as a test
// artefact: a favourite with a mismatched key, full details and a point, whose mini map draws
// tiles from a loopback tile server. The pin's red is checked in the pixels.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "core/radio/radio_session.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/app_database.h"
#include "ui/map/map_tile_layer.h"
#include "ui/theme/theme.h"

#include "../../ui/map/test_tiles.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/http_test_server.h"
#include "support/local_release_lookup.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Connects to a fake radio, stores one node, opens its page from inline QML and grabs the
    // window. The order matters: the style is set before the controls load, the row is written
    // before the page opens, and the map is ready before the grab. Locals are destroyed in reverse
    // order, so the engine goes before the container it is attached to, and the container before
    // the fake platform and the temporary directory.
    TEST(NodeDetailScreenshotTest, AFullPageUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        QTemporaryDir dir;
        test::HttpTestServer tileServer;
        // A path that is no tile under /osm, or that names an invalid tile, gets a 404; the rest
        // get a picture labelled with their own tile.
        tileServer.setHandler([](const test::HttpRequestRecord& request) {
            const auto tile = test::TestTiles::parse(request.path(), u"/osm"_s);
            if (!tile || !tile->isValid())
                return test::HttpResponse::withStatus(404);
            return test::HttpResponse::ok(
                test::TestTiles::labelledPng(*tile), { { "Cache-Control", "max-age=3600" } });
        });
        TileFetcher fetcher(dir.path() + u"/tiles"_s,
            TileServers { tileServer.baseUrl(), {}, {}, {}, {}, u"Korvane-Test/1.0"_s });
        // The layer is handed the address of a local through a static setter, so the last line
        // puts null back before the fetcher is destroyed.
        MapTileLayer::setDefaultFetcher(&fetcher);

        test::FakePlatform platform;
        test::FakeRadio radio;
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        container.overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return true; });
        test::keepReleaseLookupLocal(container);
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        // Qt Quick Controls needs its style chosen before QML that imports the controls is loaded.
        QQuickStyle::setStyle(u"Material"_s);
        Theme::instance()->setDark(false);

        const std::shared_ptr<RadioSession> link = container.read(radioProvider);
        link->connect(radio.target());
        // Being ready is not enough: the active node database must also be the one with this
        // radio's number, since the row below is to go into it.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return link->state() == RadioState::ready
                    && container.read(activeNodeDbProvider) == radio.node().num();
            },
            std::chrono::seconds(10)));

        const QDateTime now = QDateTime::currentDateTimeUtc();
        // 0x7001 is 28673, the nodeNum given to the page in the QML below.
        NodesCompanion node { .num = 0x7001,
            .longName = u"Дальняя станция"_s,
            .shortName = u"ДС"_s,
            .lastHeard = std::optional<QDateTime>(now.addSecs(-300)),
            .onRadio = true };
        // Two different 32-byte keys, 'k' against 'n', make the mismatch that the page is to show.
        node.publicKey = std::optional<QByteArray>(QByteArray(32, 'k'));
        node.newPublicKey = std::optional<QByteArray>(QByteArray(32, 'n'));
        node.isFavorite = true;
        node.hopsAway = std::optional<qint64>(2);
        node.snr = std::optional<double>(6.25);
        node.rssi = std::optional<qint64>(-97);
        node.batteryLevel = std::optional<qint64>(87);
        node.voltage = std::optional<double>(4.05);
        node.latitude = std::optional<double>(55.75);
        node.longitude = std::optional<double>(37.61);
        node.altitude = std::optional<qint64>(140);
        node.firmwareVersion = std::optional<QString>(u"2.6.11.60ec05e"_s);
        const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
        db->database()
            .upsert(NodesTable(), NodesCompanion::insert(node), { &NodesTable::num })
            .waitForFinished();

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import QtQuick.Controls.Material\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 600; height: 1400; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    Material.theme: Material.Light\n"
                        "    Material.accent: Theme.colors.primary\n"
                        "    AppRouter { id: router }\n"
                        "    NodeDetailPage {\n"
                        "        anchors.fill: parent; router: router; nodeNum: 28673\n"
                        "        ownPage: true\n"
                        "    }\n"
                        "}\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        auto* map = window->findChild<QQuickItem*>(u"positionMap"_s);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                // Looked up again at each poll, since the item may come later than the window; the
                // last pointer found is the one measured below.
                map = window->findChild<QQuickItem*>(u"positionMap"_s);
                return window->isExposed() && map && map->property("ready").toBool();
            },
            test::firstFrameDeadline));
        // The condition is never true, so this is a plain 800 ms wait between the map's being
        // ready and the grab.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(800));

        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString artifacts = QStringLiteral(KORVANE_ARTIFACT_DIR);
        QDir().mkpath(artifacts);
        const QString path = artifacts + u"/node-detail-page.png"_s;
        // Saved before the pixels are checked, so a picture without the red pin is still kept to
        // look at.
        ASSERT_TRUE(shot.save(path)) << path.toStdString();

        // The pin's red around the middle of the mini map, above the point.
        const QRectF box = map->mapRectToScene(QRectF(0, 0, map->width(), map->height()));
        const QPointF point = box.center();
        bool red = false;
        // Searches 24 by 30 scene units, from 30 above the centre to just above it and 12 to each
        // side, and stops at the first red pixel.
        for (int y = int(point.y()) - 30; y < int(point.y()) && !red; ++y) {
            for (int x = int(point.x()) - 12; x < int(point.x()) + 12 && !red; ++x) {
                // Scene positions are in logical units and the grab in device pixels: at a ratio
                // of 2, (100, 50) reads the pixel (200, 100).
                const QColor pixel = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                // Green and blue must be low as well as red high, or white (255, 255, 255) would
                // pass.
                red = pixel.red() > 200 && pixel.green() < 90 && pixel.blue() < 90;
            }
        }
        EXPECT_TRUE(red);
        engine.clearComponentCache();
        MapTileLayer::setDefaultFetcher(nullptr);
    }

} // namespace
} // namespace korvane
