// A screenshot of a page of view kit items in a real X window (run under xvfb-run), kept as a
// test artefact; the pixels are checked where the kit's colour rules decide them.

#include "ui/theme/node_color.h"
#include "ui/theme/theme.h"

#include "support/quick_shots.h"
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

    QPoint centreInWindow(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    TEST(KitScreenshotTest, PageOfKitItemsUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        QQuickStyle::setStyle(u"Material"_s);
        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        engine.load(QUrl::fromLocalFile(QStringLiteral(KORVANE_KIT_GALLERY)));
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);

        const test::FrameCount count(window);
        ASSERT_TRUE(test::waitUntil(
            [&] { return window->isExposed() && count.frames() > 0; }, test::firstFrameDeadline));
        // Let the toasts' entrance animation (600 ms) finish.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(900));

        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString dir = QStringLiteral(KORVANE_ARTIFACT_DIR);
        QDir().mkpath(dir);
        const QString path = dir + u"/kit-page.png"_s;
        ASSERT_TRUE(shot.save(path)) << path.toStdString();

        const qreal dpr = shot.devicePixelRatio();
        auto pixel = [&](QPoint p) { return shot.pixelColor((QPointF(p) * dpr).toPoint()); };

        // The badges are drawn in their node colours.
        auto* white = window->findChild<QQuickItem*>(u"whiteAvatar"_s);
        auto* black = window->findChild<QQuickItem*>(u"blackAvatar"_s);
        ASSERT_TRUE(white && black);
        const QPoint whiteEdge = centreInWindow(white) + QPoint(0, 26);
        const QPoint blackEdge = centreInWindow(black) + QPoint(0, 26);
        EXPECT_EQ(pixel(whiteEdge).rgb(), nodeColor(0xFFFFFF).rgb());
        EXPECT_EQ(pixel(blackEdge).rgb(), nodeColor(0).rgb());

        // The card's own colour shows between its rows, and the page colour beside it.
        auto* card = window->findChild<QQuickItem*>(u"radioCard"_s);
        ASSERT_NE(card, nullptr);
        const QPoint inCard = card->mapToScene(QPointF(card->width() - 60, 30)).toPoint();
        EXPECT_EQ(pixel(QPoint(8, 8)).rgb(), Theme::instance()->pageBackground().rgb());
        EXPECT_NE(pixel(inCard).rgb(), Theme::instance()->pageBackground().rgb());
    }

} // namespace
} // namespace korvane
