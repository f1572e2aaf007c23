// Screenshots of the shell in a real X window (run under xvfb-run), wide and narrow, kept as test
// artefacts; the pixels are checked where the shell's colour rules decide them.

#include "app/shell/update_banner_model.h"
#include "ui/theme/theme.h"

#include "support/test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Items made by repeaters and loaders are found through the visual tree only.
    QQuickItem* findItem(QQuickItem* root, const QString& name)
    {
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }

    QImage settledShot(QQuickWindow* window)
    {
        int frames = 0;
        const auto counting
            = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
        test::waitUntil([&] { return frames > 1; });
        // Let any page transition (250 ms) end.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(400));
        QObject::disconnect(counting);
        return window->grabWindow();
    }

    void save(const QImage& shot, const QString& name)
    {
        const QString dir = QStringLiteral(KORVANE_ARTIFACT_DIR);
        QDir().mkpath(dir);
        const QString path = dir + u"/"_s + name;
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }

    TEST(ShellScreenshotTest, WideAndNarrowUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        QQuickStyle::setStyle(u"Material"_s);
        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        engine.load(QUrl::fromLocalFile(QStringLiteral(KORVANE_SHELL_GALLERY)));
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));

        auto* banner = findItem(window->contentItem(), u"updateBanner"_s);
        ASSERT_NE(banner, nullptr);
        auto* bannerModel = qvariant_cast<UpdateBannerModel*>(banner->property("model"));
        ASSERT_NE(bannerModel, nullptr);
        bannerModel->showRelease(u"1.5.0"_s, u"https://example.org/r/1.5.0"_s,
            u"Карта быстрее.\n\n## Новое\n- Значки на вкладках"_s);

        const QImage wide = settledShot(window);
        ASSERT_FALSE(wide.isNull());
        save(wide, u"shell-wide.png"_s);
        const qreal dpr = wide.devicePixelRatio();
        auto pixelOf = [dpr](const QImage& shot, QPointF p) {
            return shot.pixelColor((p * dpr).toPoint()).rgb();
        };

        auto* dot = findItem(window->contentItem(), u"radioStateDot"_s);
        ASSERT_NE(dot, nullptr);
        ASSERT_TRUE(dot->isVisible());
        const QPointF dotCentre = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2));
        EXPECT_EQ(pixelOf(wide, dotCentre), QColor::fromRgba(0xFF9AA0A6).rgb());
        const QPointF inBanner = banner->mapToScene(QPointF(banner->width() - 6, 24));
        EXPECT_EQ(pixelOf(wide, inBanner), Theme::instance()->colors().primaryContainer.rgb());

        window->resize(600, 640);
        const QImage narrow = settledShot(window);
        save(narrow, u"shell-narrow.png"_s);
        auto* bar = findItem(window->contentItem(), u"bottomBar"_s);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_FALSE(dot->isVisible());
        const QPointF inBar = bar->mapToScene(QPointF(4, bar->height() - 4));
        EXPECT_EQ(pixelOf(narrow, inBar), Theme::instance()->navigationBarColor().rgb());
    }

} // namespace
} // namespace korvane
