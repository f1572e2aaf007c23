// A screenshot of the emoji picker in a real X window (run under xvfb-run), drawn with the
// system's fonts and the host's font check, kept as a test artefact; the grid must show colour
// pictures, which only the colour emoji font draws.

#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "host/font_emoji_support.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/quick_shots.h"
#include "support/test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(EmojiPickerScreenshotTest, ColourPicturesUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        test::FakePlatform platform;
        platform.services->registerEmojiSupport(std::make_unique<FontEmojiSupport>());
        ProviderContainer container;
        container.overrideValue(platformServicesProvider, platform.services.get());

        QQuickStyle::setStyle(u"Material"_s);
        Theme::instance()->setDark(false);
        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 420; height: 520; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    EmojiPicker { id: picker }\n"
                        "    Component.onCompleted: picker.pick()\n"
                        "}\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        // The grid fills when the font check, started by the first opening on a worker thread,
        // has asked about every emoji: seconds on a loaded machine.
        QQuickItem* grid = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                grid = window->findChild<QQuickItem*>(u"emojiGrid"_s);
                return window->isExposed() && grid && grid->property("count").toInt() > 40;
            },
            test::firstFrameDeadline));
        // Let the sheet's opening and the frames settle.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(600));

        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString artifacts = QStringLiteral(KORVANE_ARTIFACT_DIR);
        QDir().mkpath(artifacts);
        const QString path = artifacts + u"/emoji-picker.png"_s;
        ASSERT_TRUE(shot.save(path)) << path.toStdString();

        // The grid's pictures are in colour: many strongly saturated pixels in its area.
        const qreal dpr = shot.devicePixelRatio();
        const QRectF area = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
        const QRect pixels = QRectF(area.topLeft() * dpr, area.size() * dpr).toRect() & shot.rect();
        int saturated = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (shot.pixelColor(x, y).hsvSaturation() > 120)
                    ++saturated;
        EXPECT_GT(saturated, 15000) << "no colour emoji drawn; see " << path.toStdString();
    }

} // namespace
} // namespace korvane
