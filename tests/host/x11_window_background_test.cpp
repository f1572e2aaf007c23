// The X server paints the window's background itself from the moment the window is mapped,
// before any frame of the renderer. Run under xvfb-run; the pixels are read back from the server.

#include "host/x11_window_background.h"

#include "support/test_support.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The opaque colour of the pixel at (x, y) of the window, as the X server holds it.
    std::optional<QRgb> serverPixel(QWindow& window, int x, int y)
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11->connection();
        const xcb_get_image_cookie_t cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
            static_cast<xcb_window_t>(window.winId()), int16_t(x), int16_t(y), 1, 1, ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(connection, cookie, nullptr), &std::free);
        if (!reply || xcb_get_image_data_length(reply.get()) < 3)
            return std::nullopt;
        const uint8_t* data = xcb_get_image_data(reply.get());
        return qRgb(data[2], data[1], data[0]);
    }

    // A window whose contents nobody draws, as the renderer's window before its first frame.
    std::unique_ptr<QWindow> unpaintedWindow(int x)
    {
        auto window = std::make_unique<QWindow>();
        window->setSurfaceType(QSurface::OpenGLSurface);
        window->setGeometry(x, 40, 160, 100);
        return window;
    }

    TEST(X11WindowBackgroundTest, TheServerPaintsTheColourBeforeAnyFrame)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        const QColor page = QColor::fromRgb(0xF4FBF8);
        const std::unique_ptr<QWindow> painted = unpaintedWindow(20);
        ASSERT_TRUE(setX11WindowBackground(painted.get(), page));
        const std::unique_ptr<QWindow> plain = unpaintedWindow(220);
        painted->show();
        plain->show();
        ASSERT_TRUE(test::waitUntil([&] { return painted->isExposed() && plain->isExposed(); }));

        EXPECT_EQ(serverPixel(*painted, 80, 50), page.rgb());
        EXPECT_EQ(serverPixel(*painted, 159, 99), page.rgb());
        // Without it the server leaves the window black until something draws.
        EXPECT_EQ(serverPixel(*plain, 80, 50), qRgb(0, 0, 0));

        // A new colour (the theme changed) reaches the area the window grows by.
        const QColor dark = QColor::fromRgb(0x101414);
        ASSERT_TRUE(setX11WindowBackground(painted.get(), dark));
        painted->resize(240, 160);
        ASSERT_TRUE(test::waitUntil([&] { return serverPixel(*painted, 230, 150) == dark.rgb(); }));
    }

} // namespace
} // namespace korvane
