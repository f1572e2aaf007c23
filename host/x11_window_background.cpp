#include "host/x11_window_background.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace korvane {

bool setX11WindowBackground(QWindow* window, const QColor& color)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    // True-colour visuals take the colour as 0xRRGGBB; an alpha visual also reads the top byte.
    const uint32_t pixel = 0xFF000000u | (color.rgb() & 0x00FFFFFFu);
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(connection);
    return true;
}

} // namespace korvane
