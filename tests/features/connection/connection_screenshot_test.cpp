// A screenshot of the connection page connected to the fake radio in a real X window (run under
// xvfb-run), kept as a test artefact; the state dot's colour is checked in the pixels.

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "features/connection/connection_page_model.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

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

    TEST(ConnectionScreenshotTest, PageConnectedToTheFakeRadioUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        QTemporaryDir dir;
        test::FakePlatform platform;
        test::FakeRadio radio;
        radio.node().addNeighbours(6);
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        test::keepReleaseLookupLocal(container);
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        Theme::instance()->setDark(false);

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 480; height: 1180; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    ConnectionPage { anchors.fill: parent }\n"
                        "}\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        auto* page = window->findChild<QQuickItem*>(u"connectionPage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<ConnectionPageModel*>();
        ASSERT_NE(model, nullptr);

        model->connectTcp(u"127.0.0.1:%1"_s.arg(radio.port()));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window->isExposed() && model->stateName() == u"ready"_s
                    && model->nodeCountText() == u"6"_s && model->recent()->rowCount() == 1;
            },
            test::firstFrameDeadline));
        test::waitUntil([] { return false; }, std::chrono::milliseconds(300));

        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString artifacts = QStringLiteral(KORVANE_ARTIFACT_DIR);
        QDir().mkpath(artifacts);
        const QString path = artifacts + u"/connection-page.png"_s;
        ASSERT_TRUE(shot.save(path)) << path.toStdString();

        auto* dot = window->findChild<QQuickItem*>(u"stateDot"_s);
        ASSERT_NE(dot, nullptr);
        const QPointF centre = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2));
        const QColor pixel = shot.pixelColor((centre * shot.devicePixelRatio()).toPoint());
        // The ready green, in the tone that stands out on the card.
        const Theme& theme = *Theme::instance();
        EXPECT_EQ(
            pixel.rgb(), theme.legibleMark(QColor::fromRgba(0xFF34A853), theme.cardColor()).rgb());
    }

} // namespace
} // namespace korvane
