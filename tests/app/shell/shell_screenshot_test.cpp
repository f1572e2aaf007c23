// Screenshots of the shell in a real X window (run under xvfb-run), wide and narrow, kept as test
// artefacts; the pixels are checked where the shell's colour rules decide them. The routes'
// screens run against a container over a temporary folder, without a radio or a mirror; the
// release feed, on a loopback server, has a newer release, which the settings home's banner shows.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "app/update_providers.h"
#include "core/update/release_lookup.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/http_test_server.h"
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
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::findQuickItem;

    void save(const QImage& shot, const QString& name)
    {
        EXPECT_TRUE(test::saveArtifact(shot, QStringLiteral(KORVANE_ARTIFACT_DIR), name))
            << name.toStdString();
    }

    TEST(ShellScreenshotTest, WideAndNarrowUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        test::HttpTestServer releases;
        releases.route(u"/repos/quenmoor/Korvane-Mesh-Client/releases/latest"_s,
            test::HttpResponse::ok(
                R"({"tag_name":"v1.5.0","html_url":"https://example.org/r/1.5.0",)"
                R"("body":"Карта быстрее.\n\n## Новое\n- Значки на вкладках"})"));
        QTemporaryDir dir;
        test::FakePlatform platform;
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        container.overrideValue(
            releaseLookupProvider, std::make_shared<const ReleaseLookup>(QUrl(releases.baseUrl())));
        container.overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);

        QQuickStyle::setStyle(u"Material"_s);
        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(engine);
        engine.load(QUrl::fromLocalFile(QStringLiteral(KORVANE_SHELL_GALLERY)));
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }, test::firstFrameDeadline));

        // The banner shows once the release check has answered.
        auto* banner = findQuickItem(window->contentItem(), u"updateBanner"_s);
        ASSERT_NE(banner, nullptr);
        auto* bannerModel = banner->property("model").value<QObject*>();
        ASSERT_NE(bannerModel, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return bannerModel->property("shown").toBool(); }));
        EXPECT_EQ(bannerModel->property("title").toString(), u"Вышла версия 1.5.0"_s);

        const QImage wide = test::settledGrab(window);
        ASSERT_FALSE(wide.isNull());
        save(wide, u"shell-wide.png"_s);
        const qreal dpr = wide.devicePixelRatio();
        auto pixelOf = [dpr](const QImage& shot, QPointF p) {
            return shot.pixelColor((p * dpr).toPoint()).rgb();
        };

        auto* dot = findQuickItem(window->contentItem(), u"radioStateDot"_s);
        ASSERT_NE(dot, nullptr);
        ASSERT_TRUE(dot->isVisible());
        const QPointF dotCentre = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2));
        // The idle grey, in the tone that stands out on the rail.
        Theme& theme = *Theme::instance();
        EXPECT_EQ(pixelOf(wide, dotCentre),
            theme.legibleMark(QColor::fromRgba(0xFF9AA0A6), theme.navigationRailColor()).rgb());
        const QPointF inBanner = banner->mapToScene(QPointF(banner->width() - 6, 24));
        EXPECT_EQ(pixelOf(wide, inBanner), Theme::instance()->colors().primaryContainer.rgb());

        window->resize(600, 640);
        const QImage narrow = test::settledGrab(window);
        save(narrow, u"shell-narrow.png"_s);
        auto* bar = findQuickItem(window->contentItem(), u"bottomBar"_s);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_FALSE(dot->isVisible());
        const QPointF inBar = bar->mapToScene(QPointF(4, bar->height() - 4));
        EXPECT_EQ(pixelOf(narrow, inBar), Theme::instance()->navigationBarColor().rgb());
    }

} // namespace
} // namespace korvane
