// Screenshots of the section extras in a real X window (run under xvfb-run), connected to the fake
// radio: the fixed position picker over loopback tiles, and the three cards (the fixed position
// card switched on, a node text with its length error, the proxy card's note). Kept as test
// artefacts; the pixels are checked where the rules decide them.

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "core/async/virtual_clock.h"
#include "core/radio/radio_session.h"
#include "core/tiles/tile_fetcher.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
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

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const char* extrasShotWindow = "import QtQuick\n"
                                   "import QtQuick.Controls\n"
                                   "import QtQuick.Controls.Material\n"
                                   "import Korvane\n"
                                   "ApplicationWindow {\n"
                                   "    width: 900; height: 1000; visible: true\n"
                                   "    color: Theme.pageBackground\n"
                                   "    Material.theme: Material.Light\n"
                                   "    Material.accent: Theme.colors.primary\n"
                                   "    Material.primary: Theme.appBarColor\n"
                                   "    Material.background: Theme.pageBackground\n"
                                   "    Material.foreground: Theme.colors.onSurface\n"
                                   "    AppRouter { id: router }\n"
                                   "    %1\n"
                                   "}\n";

    class SectionExtrasScreenshotTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            if (QGuiApplication::platformName() != u"xcb"_s)
                GTEST_SKIP() << "needs an X display (run through xvfb-run)";
            tileServer.setHandler([](const test::HttpRequestRecord& request) {
                const auto tile = test::TestTiles::parse(request.path(), u"/osm"_s);
                if (!tile || !tile->isValid())
                    return test::HttpResponse::withStatus(404);
                return test::HttpResponse::ok(
                    test::TestTiles::labelledPng(*tile), { { "Cache-Control", "max-age=3600" } });
            });
            fetcher = std::make_unique<TileFetcher>(dir.path() + u"/tiles"_s,
                TileServers { tileServer.baseUrl(), {}, {}, {}, {}, u"Korvane-Test/1.0"_s },
                tileClock);
            MapTileLayer::setDefaultFetcher(fetcher.get());

            container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
            container.overrideValue(platformServicesProvider, platform.services.get());
            test::keepReleaseLookupLocal(container);
            ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
            const std::shared_ptr<RadioSession> link = container.read(radioProvider);
            test::startTask(link->connect(radio.target()));
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
                        && container.read(activeNodeDbProvider) == radio.node().num();
                },
                std::chrono::seconds(10)));
            // Once for the process: the style cannot change after QML has used it.
            static const bool styled = [] {
                QQuickStyle::setStyle(u"Material"_s);
                return true;
            }();
            Q_UNUSED(styled);
            Theme::instance()->setDark(false);
        }

        void TearDown() override
        {
            engine.reset();
            MapTileLayer::setDefaultFetcher(nullptr);
        }

        QQuickWindow* show(const QString& content)
        {
            engine = std::make_unique<QQmlApplicationEngine>();
            engine->addImportPath(u"qrc:/qt/qml"_s);
            container.attachTo(*engine);
            engine->loadData(QString::fromUtf8(extrasShotWindow).arg(content).toUtf8());
            if (engine->rootObjects().size() != 1)
                return nullptr;
            return qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
        }

        QTemporaryDir dir;
        test::HttpTestServer tileServer;
        VirtualClock tileClock;
        std::unique_ptr<TileFetcher> fetcher;
        test::FakePlatform platform;
        test::FakeRadio radio;
        ProviderContainer container;
        std::unique_ptr<QQmlApplicationEngine> engine;
    };

    TEST_F(SectionExtrasScreenshotTest, FixedPositionPickerUnderXvfb)
    {
        QQuickWindow* window = show(u"FixedPositionPicker {\n"
                                    "    anchors.fill: parent\n"
                                    "    router: router\n"
                                    "    arguments: ({ latitude: 59.94, longitude: 30.31, "
                                    "altitude: 12 })\n"
                                    "}"_s);
        ASSERT_NE(window, nullptr);
        QQuickItem* root = window->contentItem();
        auto* map = qobject_cast<MapView*>(test::findQuickItem(root, u"pickerMap"_s));
        ASSERT_NE(map, nullptr);
        auto* tiles = map->findChild<MapTileLayer*>();
        ASSERT_NE(tiles, nullptr);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window->isExposed() && map->isReady() && tiles->shownTiles() > 0
                    && tiles->missingTiles() == 0 && tiles->pendingTiles() == 0
                    && test::findQuickItem(root, u"pickerPin"_s, true);
            },
            test::firstFrameDeadline));
        EXPECT_EQ(map->zoom(), 15);
        const QImage shot = test::settledGrab(window);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(test::saveArtifact(
            shot, QStringLiteral(KORVANE_ARTIFACT_DIR), u"fixed-position-picker.png"_s));
        const qreal dpr = shot.devicePixelRatio();
        auto colourAt = [&](QPointF scene) { return shot.pixelColor((scene * dpr).toPoint()); };

        // The red pin stands on the point: red a little above its tip and none below or beside.
        const QPointF tip = map->mapToScene(map->project(59.94, 30.31));
        const QColor body = colourAt(tip - QPointF(0, 12));
        EXPECT_GT(body.red(), 180) << body.name().toStdString();
        EXPECT_LT(body.green(), 110) << body.name().toStdString();
        for (const QPointF off : { QPointF(40, -30), QPointF(0, 6) }) {
            const QColor other = colourAt(tip + off);
            EXPECT_FALSE(other.red() > 180 && other.green() < 110) << other.name().toStdString();
        }

        // The fields under the map show the start point with 6 decimals and the altitude.
        QQuickItem* latitude
            = test::findQuickItem(test::findQuickItem(root, u"latitudeField"_s), u"inputField"_s);
        ASSERT_NE(latitude, nullptr);
        EXPECT_EQ(latitude->property("text").toString(), u"59.940000"_s);
        EXPECT_GT(latitude->mapToScene(QPointF(0, 0)).y(), tip.y());
        // The zoom buttons at the map's bottom right corner, 16 pixels in.
        QQuickItem* zoomOut = test::findQuickItem(root, u"zoomOut"_s);
        ASSERT_NE(zoomOut, nullptr);
        const QPointF corner = map->mapToScene(QPointF(map->width(), map->height()));
        const QPointF zoomCentre
            = zoomOut->mapToScene(QPointF(zoomOut->width() / 2, zoomOut->height() / 2));
        EXPECT_NEAR(corner.x() - zoomCentre.x(), 16 + 20, 1);
        EXPECT_NEAR(corner.y() - zoomCentre.y(), 16 + 20, 1);
    }

    TEST_F(SectionExtrasScreenshotTest, CardsUnderXvfb)
    {
        QQuickWindow* window = show(u"Column {\n"
                                    "    x: 24; y: 24; width: parent.width - 48; spacing: 16\n"
                                    "    FixedPositionTile { objectName: \"shotTile\" }\n"
                                    "    NodeTextTile { objectName: \"shotText\"; "
                                    "textKey: \"cannedMessages\" }\n"
                                    "    MqttProxyCard { wanted: false }\n"
                                    "}"_s);
        ASSERT_NE(window, nullptr);
        QQuickItem* root = window->contentItem();
        QQuickItem* tile = test::findQuickItem(root, u"shotTile"_s);
        QQuickItem* text = test::findQuickItem(root, u"shotText"_s);
        ASSERT_TRUE(tile && text);
        auto* tileModel = tile->property("model").value<QObject*>();
        auto* textModel = text->property("model").value<QObject*>();
        ASSERT_TRUE(tileModel && textModel);
        ASSERT_TRUE(test::waitUntil(
            [&] { return window->isExposed() && tileModel->property("controlsEnabled").toBool(); },
            test::firstFrameDeadline));
        QMetaObject::invokeMethod(tileModel, "toggle", Q_ARG(bool, true));
        QQuickItem* field = test::findQuickItem(text, u"nodeTextField"_s);
        ASSERT_NE(field, nullptr);
        field->setProperty("text", QString(101, QChar(0x0436)));
        QQuickItem* manual = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (manual = test::findQuickItem(root, u"manualButton"_s, true)); }));
        const QImage shot = test::settledGrab(window);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(test::saveArtifact(
            shot, QStringLiteral(KORVANE_ARTIFACT_DIR), u"section-extras-cards.png"_s));
        const qreal dpr = shot.devicePixelRatio();
        const Theme& theme = *Theme::instance();
        auto colourAt = [&](QQuickItem* item, QPointF at) {
            return shot.pixelColor((item->mapToScene(at) * dpr).toPoint());
        };

        // The two source buttons share the row equally, in the secondary container colour.
        QQuickItem* fromPhone = test::findQuickItem(root, u"fromPhoneButton"_s, true);
        ASSERT_NE(fromPhone, nullptr);
        EXPECT_NEAR(fromPhone->width(), manual->width(), 1);
        const QColor fill = colourAt(manual, QPointF(8, manual->height() / 2));
        EXPECT_LT(std::abs(fill.red() - theme.colors().secondaryContainer.red()), 24);
        EXPECT_LT(std::abs(fill.green() - theme.colors().secondaryContainer.green()), 24);
        EXPECT_LT(std::abs(fill.blue() - theme.colors().secondaryContainer.blue()), 24);

        // The length error and the counter in the error colour.
        QQuickItem* counter = test::findQuickItem(root, u"nodeTextCounter"_s, true);
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->property("text").toString(), u"202/200"_s);
        EXPECT_EQ(counter->property("color").value<QColor>(), theme.colors().error);
        QQuickItem* error = test::findQuickItem(root, u"nodeTextError"_s, true);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->property("text").toString(), u"Не длиннее 200 байт"_s);
    }

} // namespace
} // namespace korvane
