#include "ui/map/map_circle.h"
#include "ui/map/map_marker_layer.h"
#include "ui/map/map_polyline.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/map/web_mercator.h"
#include "ui/theme/theme.h"

#include "core/async/virtual_clock.h"
#include "core/tiles/tile_fetcher.h"

#include "support/fake_node.h"
#include "support/http_test_server.h"
#include "support/test_support.h"
#include "test_tiles.h"

#include <QGuiApplication>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::TestTiles;

    constexpr double viewNan = std::numeric_limits<double>::quiet_NaN();

    QColor cartoColour(TileCoord tile) { return TestTiles::colour(tile).darker(300); }

    // Where a scene's tiles come from: the maker's server (osm, topo and carto, with a carto key)
    // or only the servers of a build without tile settings, at their own paths.
    enum class SceneServers { maker, buildDefaults };

    // A window with a map built from QML, its tiles from loopback servers through a fetcher
    // over a temporary cache (the process-wide fetcher for the time of the test).
    class MapScene {
    public:
        explicit MapScene(const QString& mapContent, const QString& mapProperties = {},
            QSize size = { 800, 600 }, SceneServers servers = SceneServers::maker)
        {
            maker.setHandler([](const test::HttpRequestRecord& request) {
                if (request.path().startsWith(u"/carto/"_s))
                    return TestTiles::handler(
                        u"/carto/[a-d]/dark_all"_s, "max-age=3600", cartoColour)(request);
                return TestTiles::handler(u"(/osm|/topo)?"_s)(request);
            });
            // The public servers' paths are "/{z}/{x}/{y}.png"; topo's are put under "/topo".
            const TileServers tileServers = servers == SceneServers::maker
                ? TileServers { maker.baseUrl(), {}, {}, maker.baseUrl() + u"/carto/{s}"_s,
                      u"ab1_cd2e_f_0123456789abcdef01234567"_s, u"Korvane-Test/1.0"_s }
                : TestTiles::defaultServersOn(maker.baseUrl(), maker.baseUrl() + u"/topo"_s);
            fetcher = std::make_unique<TileFetcher>(dir.path() + u"/tiles"_s, tileServers, clock);
            MapTileLayer::setDefaultFetcher(fetcher.get());
            engine.addImportPath(u"qrc:/qt/qml"_s);
            QQmlComponent component(&engine);
            component.setData((u"import QtQuick\nimport Korvane\n"
                               "Window { width: %1; height: %2; visible: true\n"
                               "MapView { objectName: \"map\"; anchors.fill: parent; "
                               "latitude: 59.94; longitude: 30.31; zoom: 9\n"_s.arg(size.width())
                                      .arg(size.height())
                                  + mapProperties + u"\n"_s + mapContent + u"\n}}"_s)
                                  .toUtf8(),
                QUrl::fromLocalFile(dir.path() + u"/MapViewTest.qml"_s));
            window.reset(qobject_cast<QQuickWindow*>(component.create()));
            if (!window) {
                ADD_FAILURE() << component.errorString().toStdString();
                return;
            }
            view = window->findChild<MapView*>(u"map"_s);
            if (!view) {
                ADD_FAILURE() << "no map in the scene";
                return;
            }
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++frames; });
            EXPECT_TRUE(test::waitUntil([this] { return window->isExposed() && view->isReady(); }));
        }

        ~MapScene()
        {
            window.reset();
            MapTileLayer::setDefaultFetcher(nullptr);
        }

        template <class T> T* find(const QString& name) const
        {
            return window->findChild<T*>(name);
        }

        // Waits until the tile layer draws every tile of the view from its own image, in a frame
        // drawn after this call.
        bool tilesComplete(MapTileLayer* tiles)
        {
            const int start = frames;
            return test::waitUntil([&] {
                tiles->polish();
                return frames > start + 1 && tiles->shownTiles() > 0 && tiles->missingTiles() == 0
                    && tiles->pendingTiles() == 0;
            });
        }

        QImage grab() { return window->grabWindow(); }

        // Paths the tile server was asked for, without the tile numbers: "/topo/17".
        QSet<QString> requestedLevels() const
        {
            QSet<QString> levels;
            for (const auto& request : maker.requests()) {
                const QString path = request.path();
                levels.insert(path.left(path.lastIndexOf(u'/', path.lastIndexOf(u'/') - 1)));
            }
            return levels;
        }

        QTemporaryDir dir;
        test::HttpTestServer maker;
        VirtualClock clock;
        std::unique_ptr<TileFetcher> fetcher;
        QQmlEngine engine;
        std::unique_ptr<QQuickWindow> window;
        MapView* view = nullptr;
        int frames = 0;
    };

    // The tile of `level` under a view position.
    TileCoord tileAt(const MapView* view, QPointF position, int level)
    {
        const QPointF world = view->camera().screenToWorld(position);
        const int side = 1 << level;
        return { level, int(std::floor(world.x() * side)) % side,
            int(std::floor(world.y() * side)) };
    }

    TEST(MapTileLayer, OverzoomEnlargesTheDeepestNativeTiles)
    {
        MapScene scene(u"OsmTiles { objectName: \"tiles\"; style: \"topo\" }"_s);
        ASSERT_TRUE(scene.view);
        auto* tiles = scene.find<MapTileLayer>(u"tiles"_s);
        ASSERT_TRUE(tiles);
        ASSERT_TRUE(scene.tilesComplete(tiles));

        struct Case {
            const char* style;
            double zoom;
            int level;
            QString path;
        };
        const std::array<Case, 5> cases { {
            { "topo", 17, 17, u"/topo/17"_s },
            { "topo", 18.4, 17, u"/topo/17"_s },
            { "light", 18.4, 18, u"/osm/18"_s },
            { "light", 19, 19, u"/osm/19"_s },
            { "light", 20.6, 19, u"/osm/19"_s },
        } };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.style) + " at " + std::to_string(c.zoom));
            scene.maker.clearRequests();
            tiles->setStyle(QString::fromLatin1(c.style));
            scene.view->setZoom(c.zoom);
            ASSERT_TRUE(scene.tilesComplete(tiles));
            EXPECT_EQ(tiles->tileZoom(), c.level);
            // Only tiles of that level were asked for (none at all when they were all held).
            const QSet<QString> levels = scene.requestedLevels();
            EXPECT_TRUE(levels.isEmpty() || levels == QSet<QString> { c.path })
                << levels.values().join(u' ').toStdString();
            const QPointF centre(400, 300);
            const QImage shot = scene.grab();
            const TileCoord under = tileAt(scene.view, centre, c.level);
            EXPECT_EQ(shot.pixelColor(centre.toPoint()).rgb(), TestTiles::colour(under).rgb());
            // An enlarged tile is 256 · 2^(zoom − level) pixels wide.
            const double side = 256 * std::exp2(c.zoom - c.level);
            const QPointF world = scene.view->camera().screenToWorld(centre) * (1 << c.level);
            const double toRightEdge = (std::floor(world.x()) + 1 - world.x()) * side;
            if (toRightEdge > 3 && centre.x() + toRightEdge + 3 < 800) {
                const TileCoord next { c.level, under.x + 1, under.y };
                EXPECT_EQ(shot.pixelColor(int(centre.x() + toRightEdge - 2), 300).rgb(),
                    TestTiles::colour(under).rgb());
                EXPECT_EQ(shot.pixelColor(int(centre.x() + toRightEdge + 2), 300).rgb(),
                    TestTiles::colour(next).rgb());
            }
        }
    }

    TEST(MapTileLayer, StyleAutoFollowsTheThemeAndNeverMixesSources)
    {
        Theme::instance()->setDark(false);
        // OsmTiles with the style setting on "auto": OsmTiles reads the application's settings,
        // which need a container these scenes have not.
        MapScene scene(u"MapTileLayer { id: osm; objectName: \"tiles\"; style: \"auto\"; "
                       "dark: Theme.dark }\n"
                       "OsmAttribution { objectName: \"credit\"; tiles: osm; compact: true }\n"
                       "OsmAttribution { objectName: \"normalCredit\"; tiles: osm }"_s);
        ASSERT_TRUE(scene.view);
        auto* tiles = scene.find<MapTileLayer>(u"tiles"_s);
        ASSERT_TRUE(tiles);
        auto* credit = scene.find<QQuickItem>(u"credit"_s);
        ASSERT_TRUE(credit);
        auto* creditText = credit->findChild<QQuickItem*>(u"attributionText"_s);
        ASSERT_TRUE(creditText);
        auto* normalText = scene.find<QQuickItem>(u"normalCredit"_s)
                               ->findChild<QQuickItem*>(u"attributionText"_s);
        ASSERT_TRUE(normalText);

        const QPointF centre(400, 300);
        struct Step {
            bool dark;
            QString source;
            QString credit;
            QColor (*colour)(TileCoord);
        };
        const std::array<Step, 3> steps { {
            { false, u"osm"_s, u"© OpenStreetMap contributors"_s, &TestTiles::colour },
            { true, u"carto"_s, u"© OpenStreetMap contributors © CARTO"_s, &cartoColour },
            { false, u"osm"_s, u"© OpenStreetMap contributors"_s, &TestTiles::colour },
        } };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.source.toStdString());
            Theme::instance()->setDark(step.dark);
            EXPECT_EQ(tiles->sourceName(), step.source);
            EXPECT_EQ(creditText->property("text").toString(), step.credit);
            EXPECT_EQ(normalText->property("text").toString(), step.credit);
            ASSERT_TRUE(scene.tilesComplete(tiles));
            EXPECT_EQ(scene.grab().pixelColor(centre.toPoint()).rgb(),
                step.colour(tileAt(scene.view, centre, tiles->tileZoom())).rgb());
        }
        EXPECT_TRUE(scene.requestedLevels().contains(u"/carto/a/dark_all/9"_s)
            || scene.requestedLevels().contains(u"/carto/b/dark_all/9"_s));
        Theme::instance()->setDark(false);
    }

    // A build without tile settings has no carto key: the dark style, and the automatic one under
    // the dark theme, draw osm tiles from the public server's paths and credit them as osm.
    TEST(MapTileLayer, DarkStylesWithoutACartoKeyDrawOsmTilesAndCreditThem)
    {
        Theme::instance()->setDark(true);
        MapScene scene(u"OsmTiles { id: osm; objectName: \"tiles\"; style: \"dark\" }\n"
                       "OsmAttribution { objectName: \"credit\"; tiles: osm }"_s,
            {}, { 800, 600 }, SceneServers::buildDefaults);
        ASSERT_TRUE(scene.view);
        auto* tiles = scene.find<MapTileLayer>(u"tiles"_s);
        ASSERT_TRUE(tiles);
        auto* credit
            = scene.find<QQuickItem>(u"credit"_s)->findChild<QQuickItem*>(u"attributionText"_s);
        ASSERT_TRUE(credit);

        const QString osmCredit = u"© OpenStreetMap contributors"_s;
        struct Step {
            const char* style;
            QString source;
            QString credit;
            QString pathPrefix;
        };
        const std::array<Step, 3> steps { {
            { "dark", u"osm"_s, osmCredit, u""_s },
            { "auto", u"osm"_s, osmCredit, u""_s },
            { "topo", u"topo"_s, u"© OpenStreetMap contributors, SRTM | © OpenTopoMap (CC-BY-SA)"_s,
                u"/topo"_s },
        } };
        const QPointF centre(400, 300);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.style);
            scene.maker.clearRequests();
            tiles->setStyle(QString::fromLatin1(step.style));
            EXPECT_EQ(tiles->sourceName(), step.source);
            EXPECT_EQ(credit->property("text").toString(), step.credit);
            ASSERT_TRUE(scene.tilesComplete(tiles));
            EXPECT_EQ(scene.grab().pixelColor(centre.toPoint()).rgb(),
                TestTiles::colour(tileAt(scene.view, centre, tiles->tileZoom())).rgb());
            const QRegularExpression tilePath(
                u"^"_s + step.pathPrefix + u"/\\d+/\\d+/\\d+\\.png$"_s);
            for (const auto& request : scene.maker.requests())
                EXPECT_TRUE(tilePath.match(request.path()).hasMatch()) << request.target.data();
        }
        EXPECT_GT(scene.maker.requestCount(), 0);
        Theme::instance()->setDark(false);
    }

    TEST(MapTileLayer, TileMemoryStaysCappedWhilePanning)
    {
        MapScene scene(u"MapTileLayer { objectName: \"tiles\"; style: \"auto\"; "
                       "maxTileMemory: 30 * 256 * 256 * 4 }"_s);
        ASSERT_TRUE(scene.view);
        auto* tiles = scene.find<MapTileLayer>(u"tiles"_s);
        ASSERT_TRUE(tiles);
        scene.view->setZoom(12);
        for (int step = 0; step < 8; ++step) {
            scene.view->panBy(-300, 90);
            ASSERT_TRUE(scene.tilesComplete(tiles));
            EXPECT_LE(tiles->loader().images().bytes(), 30 * 256 * 256 * 4);
        }
        EXPECT_GT(scene.maker.requestCount(), 30);
    }

    QVariantList markers(const QList<GeoPoint>& points)
    {
        QVariantList list;
        for (qsizetype i = 0; i < points.size(); ++i) {
            list.append(QVariantMap { { u"num"_s, i + 1 }, { u"latitude"_s, points[i].latitude },
                { u"longitude"_s, points[i].longitude } });
        }
        return list;
    }

    const QString markerLayer = uR"(
        MapMarkerLayer {
            objectName: "markers"
            keyRole: "num"
            delegate: Rectangle {
                required property int num
                objectName: "marker" + num
                width: 40; height: 40; radius: 20; color: "tomato"
            }
            clusterDelegate: MapCluster {}
        })"_s;

    TEST(MapMarkerLayer, GroupsWithinFortyFivePixelsUpToZoomSeventeen)
    {
        MapScene scene(markerLayer);
        ASSERT_TRUE(scene.view);
        auto* layer = scene.find<MapMarkerLayer>(u"markers"_s);
        ASSERT_TRUE(layer);
        scene.view->jumpTo(59.94, 30.31, 17);
        // Pairs at given pixel distances at zoom 17, far enough from each other.
        QList<GeoPoint> points;
        for (const double gap : { 44.0, 46.0 }) {
            const double y = gap == 44.0 ? 150 : 450;
            points.append(WebMercator::toGeo(scene.view->camera().screenToWorld({ 300, y })));
            points.append(WebMercator::toGeo(scene.view->camera().screenToWorld({ 300 + gap, y })));
        }
        points.append(GeoPoint { viewNan, 30 });
        points.append(GeoPoint { 91, 30 });
        layer->setModel(markers(points));

        struct Case {
            double zoom;
            int groups;
            int delegates;
        };
        const std::array<Case, 4> cases { {
            { 17, 1, 3 }, // 44 px apart: grouped; 46 px: two markers
            { 17.01, 0, 4 }, // above 17 nothing is grouped
            { 18, 0, 4 }, { 16, 2, 2 }, // half the distance: both pairs grouped
        } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.zoom);
            scene.view->zoomAround(300, 300, c.zoom);
            EXPECT_TRUE(test::waitUntil([&] {
                return layer->clusterCount() == c.groups && layer->delegateCount() == c.delegates;
            })) << layer->clusterCount()
                << " groups, " << layer->delegateCount() << " delegates";
            EXPECT_EQ(layer->count(), 4);
        }
        // Off: every marker by itself, at any zoom.
        layer->setClustering(false);
        EXPECT_TRUE(test::waitUntil(
            [&] { return layer->clusterCount() == 0 && layer->delegateCount() == 4; }));
        // Markers sit centred on their points, within a pixel (they sit on whole pixels), also
        // after a pan.
        scene.view->panBy(-37.3, 12.6);
        QQuickItem* first = layer->markerItem(u"1"_s);
        ASSERT_TRUE(first);
        EXPECT_TRUE(test::waitUntil([&] {
            const QPointF at = scene.view->project(points[0].latitude, points[0].longitude);
            const QPointF centre = first->mapToItem(scene.view, QPointF(20, 20));
            return std::abs(centre.x() - at.x()) <= 1 && std::abs(centre.y() - at.y()) <= 1;
        }));
    }

    // The fake radio's 3,000 heard nodes as the map page shows them at 1280 by 800: newest first,
    // fitted with 48 pixels of padding and no deeper than zoom 15. No group's badge overlaps
    // another badge, and no two badges overlap as the circles they are.
    TEST(MapMarkerLayer, NoBadgeCoversAnotherAtTheFitOfThreeThousandNodes)
    {
        MapScene scene(markerLayer, {}, { 1280, 800 });
        ASSERT_TRUE(scene.view);
        auto* layer = scene.find<MapMarkerLayer>(u"markers"_s);
        ASSERT_TRUE(layer);
        QList<meshtastic::NodeInfo> nodes;
        for (quint32 i = 0; i < 3000; ++i)
            nodes.append(test::FakeNode::neighbour(0x10000001 + i));
        std::stable_sort(nodes.begin(), nodes.end(),
            [](const auto& a, const auto& b) { return a.last_heard() > b.last_heard(); });
        QList<GeoPoint> points;
        for (const meshtastic::NodeInfo& node : std::as_const(nodes))
            points.append(
                { node.position().latitude_i() * 1e-7, node.position().longitude_i() * 1e-7 });
        layer->setModel(markers(points));
        ASSERT_TRUE(scene.view->fitPoints(points, QMarginsF(48, 48, 48, 48), 15));
        // Every group lies on screen, so each gets its delegate (a frame's worth at a time).
        ASSERT_TRUE(test::waitUntil(
            [&] {
                layer->polish();
                return layer->count() == 3000 && !layer->clusters().isEmpty()
                    && layer->delegateCount() == layer->clusters().size();
            },
            20s))
            << layer->delegateCount() << " of " << layer->clusters().size();
        EXPECT_GT(layer->clusterCount(), 10);

        struct Badge {
            QRectF rect;
            bool group;
            QString label;
        };
        QList<Badge> badges;
        for (QQuickItem* content : layer->childItems()) {
            for (QQuickItem* item : content->childItems()) {
                auto* count = item->findChild<QQuickItem*>(u"clusterCount"_s);
                badges.append({ item->mapRectToScene(QRectF(0, 0, item->width(), item->height())),
                    count != nullptr,
                    count ? count->property("text").toString() : item->objectName() });
            }
        }
        ASSERT_EQ(badges.size(), layer->clusters().size());
        for (qsizetype a = 0; a < badges.size(); ++a) {
            for (qsizetype b = a + 1; b < badges.size(); ++b) {
                const Badge& one = badges[a];
                const Badge& other = badges[b];
                const QPointF d = one.rect.center() - other.rect.center();
                const std::string pair = (one.label + u" and "_s + other.label).toStdString();
                if (one.group || other.group) {
                    EXPECT_FALSE(one.rect.intersects(other.rect)) << pair;
                }
                EXPECT_GE(std::hypot(d.x(), d.y()), 40) << pair;
            }
        }
    }

    TEST(MapMarkerLayer, TappingAGroupZoomsToItsMarkersNoDeeperThanSeventeen)
    {
        MapScene scene(markerLayer);
        ASSERT_TRUE(scene.view);
        auto* layer = scene.find<MapMarkerLayer>(u"markers"_s);
        ASSERT_TRUE(layer);
        // About 100 m apart: one group at zoom 9, apart well before zoom 17.
        layer->setModel(markers({ { 59.94, 30.31 }, { 59.9409, 30.31 }, { 59.94, 30.3118 } }));
        ASSERT_TRUE(test::waitUntil([&] { return layer->clusterCount() == 1; }));
        layer->openCluster(0);
        EXPECT_TRUE(scene.view->isMoving());
        ASSERT_TRUE(test::waitUntil([&] { return !scene.view->isMoving(); }));
        EXPECT_GT(scene.view->zoom(), 14);
        EXPECT_LE(scene.view->zoom(), 17);
        EXPECT_FALSE(layer->isSpread());
        EXPECT_TRUE(test::waitUntil(
            [&] { return layer->clusterCount() == 0 && layer->delegateCount() == 3; }));

        // Two markers a metre apart stay together at 17: opening them spreads them out.
        layer->setModel(markers({ { 59.94, 30.31 }, { 59.94001, 30.31 } }));
        scene.view->setZoom(17);
        ASSERT_TRUE(test::waitUntil([&] { return layer->clusterCount() == 1; }));
        layer->openCluster(0);
        EXPECT_DOUBLE_EQ(scene.view->zoom(), 17);
        EXPECT_TRUE(layer->isSpread());
        ASSERT_TRUE(test::waitUntil([&] { return layer->delegateCount() == 2; }));
        const QPointF a = layer->markerItem(u"1"_s)->position();
        const QPointF b = layer->markerItem(u"2"_s)->position();
        EXPECT_GE(std::hypot(a.x() - b.x(), a.y() - b.y()), 43.9);
        // Any zoom closes the spread group again.
        scene.view->zoomBy(-1);
        EXPECT_TRUE(
            test::waitUntil([&] { return !layer->isSpread() && layer->clusterCount() == 1; }));
    }

    TEST(MapMarkerLayer, FiveThousandMarkersOnOnePointNeverFreezeTheWindow)
    {
        MapScene scene(markerLayer);
        ASSERT_TRUE(scene.view);
        auto* layer = scene.find<MapMarkerLayer>(u"markers"_s);
        ASSERT_TRUE(layer);
        layer->setModel(markers(QList<GeoPoint>(5000, GeoPoint { 59.94, 30.31 })));
        ASSERT_TRUE(test::waitUntil([&] { return layer->delegateCount() == 1; }));
        EXPECT_EQ(layer->count(), 5000);
        EXPECT_EQ(layer->clusterCount(), 1);
        auto* badge = scene.window->findChild<QQuickItem*>(u"clusterCount"_s);
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->property("text").toString(), u"5000"_s);

        // All on one point: opening spreads them, and only those near the view get delegates,
        // a frame's worth at a time.
        layer->openCluster(0);
        EXPECT_TRUE(layer->isSpread());
        // Settled once the count has not changed for a few frames.
        int lastCount = -1;
        int stableSince = 0;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                if (layer->delegateCount() != lastCount) {
                    lastCount = layer->delegateCount();
                    stableSince = scene.frames;
                }
                layer->polish();
                return scene.frames > stableSince + 2;
            },
            20s));
        EXPECT_GT(layer->delegateCount(), 50);
        EXPECT_LT(layer->delegateCount(), 1500);

        // Grouping off: the 5000 at the centre are made a frame's worth at a time, never all at
        // once.
        layer->setClustering(false);
        const int start = scene.frames;
        ASSERT_TRUE(test::waitUntil([&] { return scene.frames > start + 2; }));
        EXPECT_GT(layer->delegateCount(), 10);
        EXPECT_LT(layer->delegateCount(), 5000);
        // Grouping on again: one group, one delegate.
        layer->setClustering(true);
        EXPECT_TRUE(test::waitUntil([&] { return layer->delegateCount() == 1; }));
    }

    // A change of a few rows of an item model reads only those rows; whatever a full reading
    // would show differently (a place gained or lost, a new key) still shows.
    TEST(MapMarkerLayer, RowsChangedInPlaceReachTheirMarkers)
    {
        MapScene scene(uR"(
            MapMarkerLayer {
                objectName: "markers"
                keyRole: "num"
                clustering: false
                delegate: Rectangle {
                    required property int num
                    property string label
                    width: 40; height: 40; radius: 20; color: "tomato"
                }
            })"_s);
        auto* layer = scene.find<MapMarkerLayer>(u"markers"_s);
        ASSERT_TRUE(layer);
        constexpr int numRole = Qt::UserRole + 1;
        constexpr int latitudeRole = Qt::UserRole + 2;
        constexpr int longitudeRole = Qt::UserRole + 3;
        constexpr int labelRole = Qt::UserRole + 4;
        QStandardItemModel rowsModel;
        rowsModel.setItemRoleNames({ { numRole, "num" }, { latitudeRole, "latitude" },
            { longitudeRole, "longitude" }, { labelRole, "label" } });
        const auto addRow = [&](int num, double latitude, double longitude) {
            auto* item = new QStandardItem;
            item->setData(num, numRole);
            item->setData(latitude, latitudeRole);
            item->setData(longitude, longitudeRole);
            item->setData(u"node %1"_s.arg(num), labelRole);
            rowsModel.appendRow(item);
        };
        addRow(1, 59.94, 30.31);
        addRow(2, viewNan, 30.2);
        addRow(3, 59.95, 30.35);
        scene.view->jumpTo(59.94, 30.31, 12);
        layer->setModel(QVariant::fromValue<QObject*>(&rowsModel));
        ASSERT_TRUE(test::waitUntil([&] { return layer->delegateCount() == 2; }));
        QQuickItem* first = layer->markerItem(u"1"_s);
        ASSERT_TRUE(first);

        // A new label and a new point: the same delegate takes both.
        rowsModel.item(0)->setData(u"renamed"_s, labelRole);
        rowsModel.item(0)->setData(59.945, latitudeRole);
        EXPECT_TRUE(test::waitUntil([&] {
            const QPointF at = scene.view->project(59.945, 30.31);
            const QPointF centre = first->mapToItem(scene.view, QPointF(20, 20));
            return first->property("label").toString() == u"renamed"_s
                && std::abs(centre.y() - at.y()) <= 1;
        }));
        EXPECT_EQ(layer->markerItem(u"1"_s), first);

        // A row that had no place gains one; another loses its place.
        rowsModel.item(1)->setData(59.93, latitudeRole);
        EXPECT_TRUE(test::waitUntil([&] { return layer->markerItem(u"2"_s) != nullptr; }));
        rowsModel.item(2)->setData(viewNan, latitudeRole);
        EXPECT_TRUE(test::waitUntil([&] { return layer->markerItem(u"3"_s) == nullptr; }));
        EXPECT_EQ(layer->count(), 2);

        // A new key makes a new delegate.
        rowsModel.item(0)->setData(7, numRole);
        EXPECT_TRUE(test::waitUntil([&] {
            return layer->markerItem(u"7"_s) != nullptr && layer->markerItem(u"1"_s) == nullptr;
        }));
        EXPECT_EQ(layer->count(), 2);
    }

    TEST(MapMarkerLayer, UnusableCoordinatesAreLeftOut)
    {
        MapScene scene(markerLayer + uR"(
            MapPolyline { objectName: "line"; lineWidth: 3; color: "red" }
            MapCircle { objectName: "circle"; radius: 1000; color: "blue"; latitude: 59.94; longitude: 30.31 })"_s);
        auto* layer = scene.find<MapMarkerLayer>(u"markers"_s);
        auto* line = scene.find<MapPolyline>(u"line"_s);
        auto* circle = scene.find<MapCircle>(u"circle"_s);
        ASSERT_TRUE(layer && line && circle);

        QVariantList model
            = markers({ { 59.94, 30.31 }, { viewNan, 30 }, { 59, viewNan }, { 120, 10 } });
        model.append(
            QVariantMap { { u"num"_s, 9 }, { u"latitude"_s, u"abc"_s }, { u"longitude"_s, 1 } });
        model.append(QVariantMap { { u"num"_s, 10 }, { u"latitude"_s, 59.5 } });
        model.append(u"not an object"_s);
        layer->setModel(model);
        EXPECT_TRUE(test::waitUntil([&] { return layer->delegateCount() == 1; }));
        EXPECT_EQ(layer->count(), 1);

        line->setPath(
            QVariantList { QVariantMap { { u"latitude"_s, 59.9 }, { u"longitude"_s, 30.2 } },
                QVariantMap { { u"latitude"_s, viewNan }, { u"longitude"_s, 30.3 } },
                QVariantMap { { u"lat"_s, 60.0 }, { u"lon"_s, 30.4 } } });
        EXPECT_EQ(line->pointCount(), 2);

        // The camera ignores a centre or zoom that is not a number.
        const MapCamera before = scene.view->camera();
        scene.view->jumpTo(viewNan, 10);
        scene.view->setLatitude(viewNan);
        scene.view->setZoom(std::numeric_limits<double>::infinity());
        scene.view->zoomBy(viewNan);
        EXPECT_EQ(scene.view->camera(), before);
        EXPECT_FALSE(scene.view->fitBounds(
            QVariantList { QVariantMap { { u"latitude"_s, viewNan }, { u"longitude"_s, 1 } } }));
        EXPECT_TRUE(std::isnan(scene.view->project(viewNan, 0).x()));

        // A circle without a usable centre draws nothing.
        EXPECT_TRUE(test::waitUntil([&] { return !circle->paintedArea().isEmpty(); }));
        circle->setLatitude(viewNan);
        EXPECT_TRUE(test::waitUntil([&] { return circle->paintedArea().isEmpty(); }));
    }

    TEST(MapView, PinchZoomsAroundTheFingersAndTurnsOnlyWhenAllowed)
    {
        // Ours to delete, after the scene whose window has seen it.
        const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
        QPointingDevice* touchscreen = device.get();
        MapScene scene(QString {});
        const GeoPoint between = scene.view->camera().unproject({ 400, 300 });
        auto pinch = [&](QPoint a0, QPoint b0, QPoint a1, QPoint b1) {
            QTest::touchEvent(scene.window.get(), touchscreen).press(0, a0).press(1, b0);
            for (int step = 1; step <= 4; ++step) {
                const double t = step / 4.0;
                QTest::touchEvent(scene.window.get(), touchscreen)
                    .move(0, a0 + (a1 - a0) * t)
                    .move(1, b0 + (b1 - b0) * t);
            }
            QTest::touchEvent(scene.window.get(), touchscreen).release(0, a1).release(1, b1);
        };

        // Fingers twice as far apart: one level in around the point between them; the twist of
        // 45° leaves north up.
        pinch({ 350, 300 }, { 450, 300 }, { 400 - 71, 300 - 71 }, { 400 + 71, 300 + 71 });
        EXPECT_NEAR(scene.view->zoom(), 10, 0.01);
        EXPECT_DOUBLE_EQ(scene.view->mapRotation(), 0);
        const QPointF stays = scene.view->project(between.latitude, between.longitude);
        EXPECT_NEAR(stays.x(), 400, 0.5);
        EXPECT_NEAR(stays.y(), 300, 0.5);

        // With rotation on, the twist beyond the first 15° turns the map.
        scene.view->setRotationEnabled(true);
        pinch({ 350, 300 }, { 450, 300 }, { 400 - 35, 300 - 35 }, { 400 + 35, 300 + 35 });
        EXPECT_NEAR(scene.view->zoom(), 10, 0.01);
        EXPECT_NEAR(scene.view->mapRotation(), 30, 0.5);
        EXPECT_FALSE(scene.view->isMoving());
    }

    TEST(MapView, DoubleTapDragZoomsAroundTheTapAndALateSecondPressPans)
    {
        MapScene scene(QString {});
        // Events with times of the test's choosing: a second press counts as a double tap only
        // within the double-click interval of the first tap.
        const auto send = [&](QEvent::Type type, QPointF at, ulong time) {
            const Qt::MouseButtons buttons
                = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(
                type, at, scene.window->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            event.setTimestamp(time);
            QGuiApplication::sendEvent(scene.window.get(), &event);
        };
        const QPointF tap(300, 200);
        const GeoPoint under = scene.view->camera().unproject(tap + QPointF(2, 1));
        send(QEvent::MouseButtonPress, tap, 1000);
        send(QEvent::MouseButtonRelease, tap, 1060);
        send(QEvent::MouseButtonPress, tap + QPointF(2, 1), 1150);
        // Down zooms in, a level per 100 pixels, around the second press.
        send(QEvent::MouseMove, tap + QPointF(2, 51), 1200);
        EXPECT_NEAR(scene.view->zoom(), 9.5, 1e-9);
        send(QEvent::MouseMove, tap + QPointF(2, 151), 1250);
        EXPECT_NEAR(scene.view->zoom(), 10.5, 1e-9);
        EXPECT_TRUE(scene.view->isMoving());
        send(QEvent::MouseButtonRelease, tap + QPointF(2, 151), 1300);
        EXPECT_FALSE(scene.view->isMoving());
        const QPointF stays = scene.view->project(under.latitude, under.longitude);
        EXPECT_NEAR(stays.x(), 302, 1e-6);
        EXPECT_NEAR(stays.y(), 201, 1e-6);

        // A second press after the interval starts a plain drag.
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        send(QEvent::MouseButtonPress, tap, 2000);
        send(QEvent::MouseButtonRelease, tap, 2050);
        send(QEvent::MouseButtonPress, tap, 2050 + interval + 1);
        send(QEvent::MouseMove, tap + QPointF(0, 100), 2100 + interval);
        send(QEvent::MouseButtonRelease, tap + QPointF(0, 100), 2400 + interval);
        EXPECT_NEAR(scene.view->zoom(), 10.5, 1e-9);
        EXPECT_FALSE(scene.view->isMoving());
    }

    TEST(MapView, CameraChangesAreSignalledOnceAndZoomStaysInItsLimits)
    {
        MapScene scene(QString {}, u"minimumZoom: 2; maximumZoom: 19"_s);
        QSignalSpy changes(scene.view, &MapView::cameraChanged);
        scene.view->panBy(10, 0);
        scene.view->zoomBy(1);
        scene.view->rotateTo(90);
        EXPECT_EQ(changes.count(), 3);
        scene.view->zoomBy(100);
        EXPECT_DOUBLE_EQ(scene.view->zoom(), 19);
        scene.view->zoomBy(-100);
        EXPECT_DOUBLE_EQ(scene.view->zoom(), 2);
        changes.clear();
        scene.view->zoomBy(-1);
        EXPECT_EQ(changes.count(), 0);
        // Lowering the ceiling pulls the camera with it.
        scene.view->setZoom(15);
        scene.view->setMaximumZoom(12);
        EXPECT_DOUBLE_EQ(scene.view->zoom(), 12);
        EXPECT_TRUE(scene.view->fitBounds(
            QVariantList { QVariantMap { { u"latitude"_s, 59.94 }, { u"longitude"_s, 30.31 } },
                QVariantMap { { u"latitude"_s, 59.95 }, { u"longitude"_s, 30.33 } } },
            48, 15));
        EXPECT_DOUBLE_EQ(scene.view->zoom(), 12);
    }

    // A map lets go of its layers before it stops being a map: a layer placed in it directly and
    // one inside another item of it both see their map go while it is whole, and neither looks at
    // it again as the map's item part takes its children out (UndefinedBehaviorSanitizer checks
    // the latter). Both layers outlive the map here.
    TEST(MapView, DestroyedMapReleasesItsLayersFirst)
    {
        auto* view = new MapView;
        auto* holder = new QQuickItem(view);
        auto direct = std::make_unique<MapCircle>();
        auto nested = std::make_unique<MapCircle>();
        direct->setParentItem(view);
        nested->setParentItem(holder);
        ASSERT_EQ(direct->map(), view);
        ASSERT_EQ(nested->map(), view);

        QList<MapView*> seen;
        for (MapCircle* layer : { direct.get(), nested.get() })
            QObject::connect(
                layer, &MapLayer::mapChanged, layer, [&seen, layer] { seen << layer->map(); });
        delete view;
        EXPECT_EQ(seen, (QList<MapView*> { nullptr, nullptr }));
        EXPECT_EQ(direct->map(), nullptr);
        EXPECT_EQ(nested->map(), nullptr);
        EXPECT_EQ(direct->parentItem(), nullptr);
    }

} // namespace
} // namespace korvane
