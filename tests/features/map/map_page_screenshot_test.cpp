// A screenshot of the map page in a real X window (run under xvfb-run), kept as a test artefact:
// labelled tiles from a loopback server at the paths of a build without tile settings, the tile
// credit, the far-node area's dashed ring and markers of every kind (own, favourite, stale,
// corrected, mirror-only, plain). The ring's 129 points, the favourite's amber star, the ring's
// red, the tiles under the map and the credit are checked. A second picture shows the layers menu
// open in a full-HD window.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "app/shell_providers.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/app_database.h"
#include "features/map/map_page_model.h"
#include "ui/map/map_polyline.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/theme/theme.h"

#include "../../ui/map/test_tiles.h"
#include "support/fake_platform_services.h"
#include "support/http_test_server.h"
#include "support/local_release_lookup.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Whether some pixel of `box` (scene coordinates) passes `test`.
    bool mapShotHas(const QImage& shot, QRectF box, const std::function<bool(const QColor&)>& test)
    {
        // The edges are cut to whole numbers and the right and bottom ones are left out, so a box
        // from 10.2 to 10.9 scans nothing and gives false. Scene points are multiplied by the
        // pixel ratio to reach image pixels: at a ratio of 2, point (10, 5) reads pixel (20, 10)
        // and the pixels between are not looked at.
        for (int y = int(box.top()); y < int(box.bottom()); ++y) {
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                if (test(shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio())))
                    return true;
            }
        }
        return false;
    }

    // Labelled tiles at the paths of the tile servers of a build without tile settings.
    void serveLabelledTiles(test::HttpTestServer& server)
    {
        server.setHandler([](const test::HttpRequestRecord& request) {
            // The result is optional, so its presence is tested before isValid. A path that names
            // no valid tile gets a 404, which leaves that tile without a picture.
            const auto tile = test::TestTiles::parse(request.path(), QString());
            if (!tile || !tile->isValid())
                return test::HttpResponse::withStatus(404, "no such tile");
            return test::HttpResponse::ok(test::TestTiles::labelledPng(*tile),
                { { "Content-Type", "image/png" }, { "Cache-Control", "max-age=3600" } });
        });
    }

    TEST(MapPageScreenshotTest, MarkersAndAreaUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        // Locals are destroyed in reverse order, so the folder and the server outlive the fetcher
        // that uses both, and the engine declared further down goes before all of them.
        QTemporaryDir dir;
        test::HttpTestServer server;
        // The tile servers of a build without tile settings, at their own paths, on loopback.
        serveLabelledTiles(server);
        TileFetcher fetcher(dir.path() + u"/tiles"_s,
            test::TestTiles::defaultServersOn(server.baseUrl(), server.baseUrl()));
        // Set before the QML is loaded, because a map takes the fetcher that is the default when
        // the map is made.
        MapTileLayer::setDefaultFetcher(&fetcher);

        // The same number is returned by ownNodeNumProvider and stored as a row below; that match
        // is what makes one of the six markers the own one.
        constexpr quint32 own = 0x0a0b0c0d;
        test::FakePlatform platform;
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        container.overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return true; });
        container.overrideWith(ownNodeNumProvider, [](ProviderRef<quint32>&) { return own; });
        // The area's centre is the position the own node is stored with below, so the ring lies
        // around the own marker.
        container.overrideValue(
            nodeAreaProvider, std::optional<NodeArea>(NodeArea { GeoPoint { 59.94, 30.31 }, 4 }));
        test::keepReleaseLookupLocal(container);
        // The database has to be ready before the setting and the rows are written to it.
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        Theme::instance()->setDark(false);
        // Waited for, so the setting is stored before the page and its model exist.
        saveSetting(container, u"map.correction"_s, u"true"_s).waitForFinished();

        // One instant for the whole test, so the ages of all rows are counted from the same
        // moment.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Builds a row heard `ago` seconds before `now`, with a radio position and the first two
        // letters of the name as its short name. Rows of another kind start from this and change
        // fields afterwards.
        auto row = [&](qint64 num, const QString& name, double lat, double lon, qint64 ago) {
            return NodesCompanion { .num = num,
                .longName = name,
                .shortName = name.left(2),
                .lastHeard = std::optional<QDateTime>(now.addSecs(-ago)),
                .latitude = std::optional<double>(lat),
                .longitude = std::optional<double>(lon),
                .onRadio = true };
        };
        NodesCompanion favourite = row(0x7001, u"Избранная"_s, 59.955, 30.29, 60);
        favourite.isFavorite = true;
        NodesCompanion corrected = row(0x7002, u"Поправленная"_s, 0, 0, 60);
        // The helper filled in 0, 0. Both are cleared to null, which leaves the mirror pair below
        // as the only position of this row.
        corrected.latitude = std::nullopt;
        corrected.longitude = std::nullopt;
        corrected.mirrorLat = std::optional<double>(59.925);
        corrected.mirrorLon = std::optional<double>(30.35);
        corrected.mirrorCorrected = true;
        NodesCompanion mirrorOnly = row(0x7003, u"Зеркальная"_s, 59.93, 30.27, 60);
        // Turns round the helper's default. The coordinates stay in the ordinary latitude and
        // longitude fields; only the two flags tell that the node is known from the mirror alone.
        mirrorOnly.onRadio = false;
        mirrorOnly.onMirror = true;
        const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
        // The stale marker comes from age alone: its row was heard 3 * 3600 = 10800 seconds ago,
        // the others 10 or 60 seconds ago.
        for (const NodesCompanion& node : { row(own, u"Моя нода"_s, 59.94, 30.31, 10), favourite,
                 corrected, mirrorOnly, row(0x7004, u"Давняя"_s, 59.95, 30.34, 3 * 3600),
                 row(0x7005, u"Обычная"_s, 59.92, 30.30, 60) }) {
            // Keyed on the node number, and each write is waited for, so all six rows are in the
            // database before the page is loaded.
            db->database()
                .upsert(NodesTable(), NodesCompanion::insert(node), { &NodesTable::num })
                .waitForFinished();
        }

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        // The container is attached before loadData, since loading creates the page and what it
        // needs from the container.
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 800; height: 640; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    AppRouter { id: router }\n"
                        "    MapPage { anchors.fill: parent; router: router }\n"
                        "}\n");
        // QML that fails to load leaves no root object, and constFirst below needs a list that is
        // not empty.
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        auto* page = window->findChild<QQuickItem*>(u"mapPage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<MapPageModel*>();
        ASSERT_NE(model, nullptr);
        auto* tiles = window->findChild<MapTileLayer*>(u"mapTiles"_s);
        ASSERT_NE(tiles, nullptr);
        // Six points are the six rows stored above. At least one shown tile is asked for as well,
        // because zero missing and zero pending could also hold before the map has requested
        // anything. The title is printed if the wait runs out.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window->isExposed() && model->pointCount() == 6 && tiles->shownTiles() > 0
                    && tiles->missingTiles() == 0 && tiles->pendingTiles() == 0;
            },
            test::firstFrameDeadline))
            << model->title().toStdString();

        auto* ring = window->findChild<MapPolyline*>(u"mapAreaRing"_s);
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->pointCount(), 129);

        const QImage shot = test::settledGrab(window);
        ASSERT_FALSE(shot.isNull());
        // Saved before the pixel checks, so the picture is there to look at when one of them
        // fails.
        EXPECT_TRUE(
            test::saveArtifact(shot, QStringLiteral(KORVANE_ARTIFACT_DIR), u"map-page.png"_s));

        // The favourite is the only row with a star to find. Its rectangle is in the item's own
        // coordinates and is mapped to the scene, as mapShotHas expects.
        QQuickItem* star = test::findQuickItem(window->contentItem(), u"markerStar"_s, true);
        ASSERT_NE(star, nullptr);
        EXPECT_TRUE(
            mapShotHas(shot, star->mapRectToScene(QRectF(0, 0, star->width(), star->height())),
                [](const QColor& pixel) {
                    // The bounds leave room for smoothing around the favourite amber 255, 193, 7,
                    // and a white or grey pixel fails on blue.
                    return pixel.red() > 230 && pixel.green() > 170 && pixel.green() < 210
                        && pixel.blue() < 40;
                }));
        // The ring's red somewhere on the map.
        EXPECT_TRUE(mapShotHas(shot, QRectF(0, 56, 800, 584), [](const QColor& pixel) {
            // Searched from y = 56 down to the window's bottom, 56 + 584 = 640. A red such as 229,
            // 57, 53 passes, while the orange 255, 87, 34 of a spoofed marker fails on green.
            return pixel.red() > 190 && pixel.green() < 70 && pixel.blue() < 70;
        }));

        // Tiles of their own under the map, asked for at the public server's paths, and the
        // server's credit at the map's bottom right, dark text on its box.
        auto* view = window->findChild<MapView*>(u"mapView"_s);
        ASSERT_NE(view, nullptr);
        const QRectF mapArea = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        EXPECT_GE(test::TestTiles::tilesShown(
                      shot, *view, tiles->tileZoom(), mapArea, &test::TestTiles::labelledColour),
            4);
        // Anchored at both ends: "/10/598/297.png" matches, but the same path behind a folder such
        // as "/osm" does not.
        const QRegularExpression publicPath(u"^/\\d+/\\d+/\\d+\\.png$"_s);
        // Without a request the loop below would check nothing and pass.
        ASSERT_GT(server.requestCount(), 0);
        for (const auto& request : server.requests()) {
            EXPECT_TRUE(publicPath.match(request.path()).hasMatch()) << request.target.data();
            EXPECT_EQ(request.header("user-agent"), TileServers::defaultUserAgent().toUtf8());
        }
        QQuickItem* credit = test::findQuickItem(window->contentItem(), u"attributionText"_s, true);
        ASSERT_NE(credit, nullptr);
        EXPECT_EQ(credit->property("text").toString(), u"© OpenStreetMap contributors"_s);
        const QRectF creditBox
            = credit->mapRectToScene(QRectF(0, 0, credit->width(), credit->height()));
        EXPECT_TRUE(mapArea.contains(creditBox));
        // Together with the containment above, this puts the credit's right edge within 24 units
        // of the map's: for a map ending at 800, between 776 and 800. The next line does the same
        // for the bottom.
        EXPECT_GT(creditBox.right(), mapArea.right() - 24);
        EXPECT_GT(creditBox.bottom(), mapArea.bottom() - 24);
        EXPECT_TRUE(mapShotHas(
            shot, creditBox, [](const QColor& pixel) { return pixel.lightness() < 90; }));
        // The default is a plain pointer to a local fetcher, so it is cleared before that fetcher
        // goes out of scope, or maps made by a later test would reach a destroyed object.
        MapTileLayer::setDefaultFetcher(nullptr);
    }

    // The layers menu of a full-HD window with the fonts of a real display: every label whole
    // (the style's menu is narrower than the longest), and the layers button's tip, which came
    // while the pointer rested on it, kept off the open menu.
    TEST(MapPageScreenshotTest, LayersMenuShowsWholeLabelsUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        QTemporaryDir dir;
        test::HttpTestServer server;
        serveLabelledTiles(server);
        TileFetcher fetcher(dir.path() + u"/tiles"_s,
            test::TestTiles::defaultServersOn(server.baseUrl(), server.baseUrl()));
        MapTileLayer::setDefaultFetcher(&fetcher);
        test::FakePlatform platform;
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        test::keepReleaseLookupLocal(container);
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        // The theme is one shared instance that outlives a test, so each test sets the light look
        // for itself.
        Theme::instance()->setDark(false);

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 1920; height: 1080; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    AppRouter { id: router }\n"
                        "    MapPage { anchors.fill: parent; router: router }\n"
                        "}\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        auto* page = window->findChild<QQuickItem*>(u"mapPage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<MapPageModel*>();
        ASSERT_NE(model, nullptr);
        // No rows are stored in this test, so the wait is for the model to be ready and not for a
        // number of points.
        ASSERT_TRUE(test::waitUntil(
            [&] { return window->isExposed() && model->isReady(); }, test::firstFrameDeadline));

        QQuickItem* button = test::findQuickItem(window->contentItem(), u"mapLayersButton"_s, true);
        ASSERT_NE(button, nullptr);
        auto* tip = button->findChild<QObject*>(u"iconButtonTip"_s);
        ASSERT_NE(tip, nullptr);
        // The mouse events below take window positions, so the button's middle is mapped from its
        // own coordinates to the scene and rounded.
        const QPoint centre
            = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseMove(window, centre);
        // The tip must have been seen before the click, otherwise the later check that it is gone
        // would hold without proving anything.
        ASSERT_TRUE(test::waitUntil([&] { return tip->property("visible").toBool(); }))
            << "the tip did not come";
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        // Looked up as a QObject, because a Qt Quick Controls menu is a popup and not an item.
        auto* menu = page->findChild<QObject*>(u"mapLayersMenu"_s);
        ASSERT_NE(menu, nullptr);
        // "opened" turns true only once the opening transition has ended, so the entries are
        // measured at their final place.
        ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }));
        EXPECT_TRUE(test::waitUntil([&] { return !tip->property("visible").toBool(); }))
            << "the tip lies over the open menu";

        for (const QString& name : { u"mapStyle:auto"_s, u"mapStyle:light"_s, u"mapStyle:dark"_s,
                 u"mapStyle:topo"_s, u"mapClusterItem"_s, u"mapCorrectionItem"_s }) {
            SCOPED_TRACE(name.toStdString());
            // Searched from the window's content item and not the page, because an open popup is
            // drawn in the window's overlay, outside the page's items.
            QQuickItem* entry = test::findQuickItem(window->contentItem(), name, true);
            ASSERT_NE(entry, nullptr);
            // The implicit width is what the entry needs for its content; a smaller real width
            // would cut the label.
            EXPECT_GE(entry->width(), entry->implicitWidth());
            // The style draws the label with a text that elides on the right.
            const QList<QQuickItem*> parts = entry->findChildren<QQuickItem*>();
            // The label is recognised by its properties, not by its type or name. An item without
            // "text" gives an empty string and one without "truncated" an invalid value, so both
            // are passed over, as are texts of a single character.
            const auto label = std::find_if(parts.begin(), parts.end(), [](QQuickItem* part) {
                return part->property("text").toString().size() > 1
                    && part->property("truncated").isValid();
            });
            // The search gives the end iterator when nothing fits, and that must not be
            // dereferenced below.
            ASSERT_NE(label, parts.end());
            EXPECT_FALSE((*label)->property("truncated").toBool())
                << (*label)->property("text").toString().toStdString();
            const QRectF box = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
            // Only the horizontal extent is checked: in a window 1920 wide, an entry from 1800 to
            // 1960 would fail.
            EXPECT_GE(box.left(), 0);
            EXPECT_LE(box.right(), window->width());
        }

        // Taken while the menu is still open, so the saved picture shows it.
        const QImage shot = test::settledGrab(window);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(test::saveArtifact(
            shot, QStringLiteral(KORVANE_ARTIFACT_DIR), u"map-layers-menu.png"_s));
        // Cleared while the local fetcher still exists, as at the end of the test above.
        MapTileLayer::setDefaultFetcher(nullptr);
    }

} // namespace
} // namespace korvane
