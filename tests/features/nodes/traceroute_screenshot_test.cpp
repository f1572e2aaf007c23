// A screenshot of one traceroute's page in a real X window (run under xvfb-run), kept as a test
// artefact: the route map over loopback tiles with a shared pair drawn both ways, a dashed leg
// over two unplaced relays with its skipped chip, the node chips, then the hop lists. The two
// way colours are checked in the pixels.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/app_database.h"
#include "data/database/traceroutes_table.h"
#include "features/nodes/traceroute_page_model.h"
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

#include "meshtastic/mesh.pb.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(TracerouteScreenshotTest, RouteMapAndHopListsUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        test::HttpTestServer tiles;
        tiles.setHandler([](const test::HttpRequestRecord& request) {
            const auto tile = test::TestTiles::parse(request.path(), u"/osm"_s);
            if (!tile || !tile->isValid())
                return test::HttpResponse::withStatus(404);
            return test::HttpResponse::ok(
                test::TestTiles::labelledPng(*tile), { { "Cache-Control", "max-age=3600" } });
        });
        QTemporaryDir tileCache;
        TileFetcher fetcher(tileCache.path(),
            TileServers { tiles.baseUrl(), {}, {}, {}, {}, u"Korvane-Test/1.0"_s });
        MapTileLayer::setDefaultFetcher(&fetcher);

        QTemporaryDir dir;
        test::FakePlatform platform;
        test::FakeRadio radio;
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        container.overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
        test::keepReleaseLookupLocal(container);
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        Theme::instance()->setDark(false);

        const std::shared_ptr<RadioSession> link = container.read(radioProvider);
        link->connect(radio.target());
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
                    && container.read(activeNodeDbProvider) == radio.node().num();
            },
            std::chrono::seconds(10)));

        const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
        const quint32 own = radio.node().num();
        const auto store = [&](qint64 num, const QString& shortName, const QString& longName,
                               std::optional<double> lat, std::optional<double> lon) {
            NodesCompanion row { .num = num,
                .longName = longName,
                .shortName = shortName,
                .lastHeard = std::optional<QDateTime>(QDateTime::currentDateTimeUtc()),
                .onRadio = true };
            row.latitude = lat;
            row.longitude = lon;
            db->database()
                .upsert(NodesTable(), NodesCompanion::insert(row), { &NodesTable::num })
                .waitForFinished();
        };
        store(own, u"ВАСЯ"_s, u"Василий"_s, 59.94, 30.31);
        store(0x55aa0102, u"RLY"_s, u"Ретранслятор на крыше"_s, 60.02, 30.05);
        store(0x0c0ffee3, u"FAR"_s, u"Дальняя дача"_s, 59.86, 29.92);
        QFuture<qint64> asking = db->insertTracerouteRequest(
            77, 0x0c0ffee3, QDateTime::currentDateTime().addSecs(-90));
        asking.waitForFinished();
        const qint64 id = asking.result();
        meshtastic::RouteDiscovery route;
        for (quint32 relay : { 0x55aa0102u, 0x7e570001u, 0x7e570002u }) {
            route.add_route(relay);
            route.add_snr_towards(25);
        }
        route.add_snr_towards(-27);
        route.add_route_back(0x55aa0102u);
        route.add_snr_back(10);
        route.add_snr_back(-128);
        db->database()
            .update(TraceroutesTable(),
                TraceroutesCompanion { .data = proto::toBuffer(route), .answered = true },
                SqlExpression::equal(
                    SqlExpression::column(TraceroutesTable::id), SqlExpression::value(id)))
            .waitForFinished();

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 700; height: 1000; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    AppRouter { id: router }\n"
                        "    TraceroutePage { anchors.fill: parent; router: router; tracerouteId: "
            + QByteArray::number(id)
            + " }\n"
              "}\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        auto* page = window->findChild<QQuickItem*>(u"traceroutePage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<TraceroutePageModel*>();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                auto* layer = window->findChild<MapTileLayer*>(u"routeTiles"_s);
                return window->isExposed() && model->found() && model->hasPoints() && layer
                    && layer->shownTiles() > 0 && layer->missingTiles() == 0
                    && layer->pendingTiles() == 0;
            },
            test::firstFrameDeadline));
        test::waitUntil([] { return false; }, std::chrono::milliseconds(300));

        const QImage shot = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shot.isNull());
        const QString artifacts = QStringLiteral(KORVANE_ARTIFACT_DIR);
        QDir().mkpath(artifacts);
        const QString path = artifacts + u"/traceroute-page.png"_s;
        ASSERT_TRUE(shot.save(path)) << path.toStdString();

        // Both way colours are drawn on the map (the lines' cores) and beside the hop lists.
        const auto count = [&](QRgb colour) {
            int found = 0;
            for (int y = 0; y < shot.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
                for (int x = 0; x < shot.width(); ++x)
                    found += (line[x] & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
            }
            return found;
        };
        EXPECT_GT(count(0xFF43A047), 100);
        EXPECT_GT(count(0xFF1E88E5), 100);
        EXPECT_EQ(model->routeMap().skipped.size(), 1);
        MapTileLayer::setDefaultFetcher(nullptr);
    }

} // namespace
} // namespace korvane
