// Screenshots of the preferences page in the light and the dark theme and of the far-node area
// picker over loopback tiles at the paths of a build without tile settings, in a real X window
// (run under xvfb-run), with no radio. Kept as test artefacts; the pixels are checked where the
// page decides them: the chosen swatches, and the circle, crosshair, tiles and credit of the
// picker.

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/async/virtual_clock.h"
#include "core/tiles/tile_fetcher.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/http_test_server.h"
#include "support/local_release_lookup.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "../../ui/map/test_tiles.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const char* prefsShotWindow
        = "import QtQuick\n"
          "import QtQuick.Controls\n"
          "import QtQuick.Controls.Material\n"
          "import Korvane\n"
          "ApplicationWindow {\n"
          "    width: 900; height: 2000; visible: true\n"
          "    color: Theme.pageBackground\n"
          "    Material.theme: Theme.dark ? Material.Dark : Material.Light\n"
          "    Material.accent: Theme.colors.primary\n"
          "    Material.primary: Theme.appBarColor\n"
          "    Material.background: Theme.pageBackground\n"
          "    Material.foreground: Theme.colors.onSurface\n"
          "    AppRouter { id: router }\n"
          "    %1\n"
          "}\n";

    // The colour of the shot at a point of `item` (in item pixels).
    QColor prefsShotColourAt(const QImage& shot, QQuickItem* item, QPointF point)
    {
        const QPointF scene = item->mapToScene(point) * shot.devicePixelRatio();
        return shot.pixelColor(scene.toPoint());
    }

    bool prefsShotNear(const QColor& a, const QColor& b, int tolerance = 24)
    {
        return std::abs(a.red() - b.red()) <= tolerance
            && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    }

    class AppPrefsScreenshotTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            if (QGuiApplication::platformName() != u"xcb"_s)
                GTEST_SKIP() << "needs an X display (run through xvfb-run)";
            // The tile servers of a build without tile settings, at their own paths, on loopback.
            tileServer.setHandler([](const test::HttpRequestRecord& request) {
                const auto tile = test::TestTiles::parse(request.path(), QString());
                if (!tile || !tile->isValid())
                    return test::HttpResponse::withStatus(404);
                return test::HttpResponse::ok(
                    test::TestTiles::labelledPng(*tile), { { "Cache-Control", "max-age=3600" } });
            });
            fetcher = std::make_unique<TileFetcher>(dir.path() + u"/tiles"_s,
                test::TestTiles::defaultServersOn(tileServer.baseUrl(), tileServer.baseUrl()),
                tileClock);
            MapTileLayer::setDefaultFetcher(fetcher.get());

            container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
            container.overrideValue(platformServicesProvider, platform.services.get());
            test::keepReleaseLookupLocal(container);
            ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
            // Once for the process: the style cannot change after QML has used it.
            static const bool styled = [] {
                QQuickStyle::setStyle(u"Material"_s);
                return true;
            }();
            Q_UNUSED(styled);
        }

        void TearDown() override
        {
            engine.reset();
            MapTileLayer::setDefaultFetcher(nullptr);
            Theme::instance()->setDark(false);
        }

        void store(const QString& key, const QString& value)
        {
            QFuture<qint64> writing = saveSetting(container, key, value);
            ASSERT_TRUE(test::waitUntil([&] { return writing.isFinished(); }));
        }

        QQuickWindow* show(const QString& content)
        {
            engine = std::make_unique<QQmlApplicationEngine>();
            engine->addImportPath(u"qrc:/qt/qml"_s);
            container.attachTo(*engine);
            engine->loadData(QString::fromUtf8(prefsShotWindow).arg(content).toUtf8());
            if (engine->rootObjects().size() != 1)
                return nullptr;
            return qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
        }

        QTemporaryDir dir;
        test::HttpTestServer tileServer;
        VirtualClock tileClock;
        std::unique_ptr<TileFetcher> fetcher;
        test::FakePlatform platform;
        ProviderContainer container;
        std::unique_ptr<QQmlApplicationEngine> engine;
    };

    // The page in one theme, the accent "pink" and mention swatch "off" chosen, sharing on.
    void shootPreferences(QQuickWindow* window, const QString& name)
    {
        ASSERT_NE(window, nullptr);
        QQuickItem* root = window->contentItem();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                QQuickItem* pink = test::findQuickItem(root, u"accent:pink"_s, true);
                QQuickItem* chips = test::findQuickItem(root, u"intervalChips"_s, true);
                return window->isExposed() && pink && pink->property("selected").toBool() && chips;
            },
            test::firstFrameDeadline));
        const QImage shot = test::settledGrab(window);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(test::saveArtifact(shot, QStringLiteral(KORVANE_ARTIFACT_DIR), name));

        // The chosen accent's swatch: its colour beside the white check mark in the middle.
        QQuickItem* pink = test::findQuickItem(root, u"accent:pink"_s);
        const QColor fill = prefsShotColourAt(shot, pink, QPointF(9, 18));
        EXPECT_TRUE(prefsShotNear(fill, QColor(0xD2, 0x50, 0x8A))) << fill.name().toStdString();
        const QColor mark = prefsShotColourAt(shot, pink, QPointF(18, 18));
        EXPECT_GT(mark.lightness(), fill.lightness()) << mark.name().toStdString();
        // An unchosen swatch has no check mark: its colour in the middle.
        QQuickItem* blue = test::findQuickItem(root, u"accent:blue"_s);
        const QColor plain = prefsShotColourAt(shot, blue, QPointF(18, 18));
        EXPECT_TRUE(prefsShotNear(plain, QColor(0x3B, 0x82, 0xF6))) << plain.name().toStdString();
        // The no-highlight swatch is not filled with a colour: the card shows through.
        QQuickItem* off = test::findQuickItem(root, u"mention:off"_s);
        const QColor empty = prefsShotColourAt(shot, off, QPointF(7, 18));
        EXPECT_TRUE(prefsShotNear(empty, Theme::instance()->cardColor()))
            << empty.name().toStdString();
    }

    TEST_F(AppPrefsScreenshotTest, PreferencesLightAndDarkUnderXvfb)
    {
        store(u"app.accent"_s, u"pink"_s);
        store(u"app.mentionColor"_s, u"off"_s);
        store(u"position.share"_s, u"true"_s);
        const QString page = u"AppSettingsPage { anchors.fill: parent; router: router }"_s;

        Theme::instance()->setDark(false);
        shootPreferences(show(page), u"app-preferences-light.png"_s);
        Theme::instance()->setDark(true);
        shootPreferences(show(page), u"app-preferences-dark.png"_s);
    }

    TEST_F(AppPrefsScreenshotTest, AreaPickerUnderXvfb)
    {
        Theme::instance()->setDark(false);
        store(u"nodes.area.radiusKm"_s, u"50"_s);
        store(u"nodes.area.center"_s, u"59.94000, 30.31000"_s);
        QQuickWindow* window = show(u"AreaPickerPage { anchors.fill: parent; router: router }"_s);
        ASSERT_NE(window, nullptr);
        QQuickItem* root = window->contentItem();
        auto* map = qobject_cast<MapView*>(test::findQuickItem(root, u"areaMap"_s));
        ASSERT_NE(map, nullptr);
        auto* tiles = map->findChild<MapTileLayer*>();
        ASSERT_NE(tiles, nullptr);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window->isExposed() && map->isReady() && tiles->shownTiles() > 0
                    && tiles->missingTiles() == 0 && tiles->pendingTiles() == 0 && map->zoom() == 7;
            },
            test::firstFrameDeadline));
        const QImage shot = test::settledGrab(window);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(
            test::saveArtifact(shot, QStringLiteral(KORVANE_ARTIFACT_DIR), u"area-picker.png"_s));

        // The circle's border crosses the line east of the centre at 50 km; inside, the tiles
        // are tinted, outside they are not.
        const QPointF centre = map->project(59.94, 30.31);
        const QPointF east = map->project(
            59.94, 30.31 + 50.0 / (111.32 * std::cos(59.94 * std::numbers::pi / 180)));
        const double radius = east.x() - centre.x();
        ASSERT_GT(radius, 20);
        const QColor primary = Theme::instance()->colors().primary;
        bool ring = false;
        for (int dx = -3; dx <= 3 && !ring; ++dx)
            ring = prefsShotNear(
                prefsShotColourAt(shot, map, centre + QPointF(radius + dx, 0)), primary, 40);
        EXPECT_TRUE(ring);
        // The crosshair in the middle of the map, in the primary colour.
        bool cross = false;
        for (int dy = -2; dy <= 2 && !cross; ++dy)
            cross = prefsShotNear(
                prefsShotColourAt(shot, map, QPointF(map->width() / 2 + 8, map->height() / 2 + dy)),
                primary, 40);
        EXPECT_TRUE(cross);
        QQuickItem* card = test::findQuickItem(root, u"areaCardText"_s);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->property("text").toString(), u"59.94000, 30.31000 · радиус 50,0 км"_s);

        // Tiles of their own, asked for at the public server's paths, and the server's credit at
        // the map's bottom right, dark text on its box.
        const QRectF mapArea = map->mapRectToScene(QRectF(0, 0, map->width(), map->height()));
        EXPECT_GE(test::TestTiles::tilesShown(
                      shot, *map, tiles->tileZoom(), mapArea, &test::TestTiles::labelledColour),
            4);
        ASSERT_GT(tileServer.requestCount(), 0);
        for (const auto& request : tileServer.requests())
            EXPECT_TRUE(test::TestTiles::parse(request.path(), QString())) << request.target.data();
        QQuickItem* credit = test::findQuickItem(root, u"attributionText"_s, true);
        ASSERT_NE(credit, nullptr);
        EXPECT_EQ(credit->property("text").toString(), u"© OpenStreetMap contributors"_s);
        const QRectF creditBox
            = credit->mapRectToScene(QRectF(0, 0, credit->width(), credit->height()));
        EXPECT_TRUE(mapArea.contains(creditBox));
        EXPECT_GT(creditBox.right(), mapArea.right() - 24);
        EXPECT_GT(creditBox.bottom(), mapArea.bottom() - 24);
        bool dark = false;
        for (int y = int(creditBox.top()); y < int(creditBox.bottom()) && !dark; ++y) {
            for (int x = int(creditBox.left()); x < int(creditBox.right()) && !dark; ++x)
                dark = shot.pixelColor(QPointF(QPointF(x, y) * shot.devicePixelRatio()).toPoint())
                           .lightness()
                    < 90;
        }
        EXPECT_TRUE(dark);
    }

} // namespace
} // namespace korvane
