#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace korvane {

// One QR code: the square of modules libqrencode makes for a text (UTF-8, byte mode, error
// correction level M, the smallest version that holds it), and its picture. The picture is
// white with black modules of a whole number of pixels each, so the code stays crisp at any size;
// what the modules do not fill is white margin around them.
//
// A plain value; encode and render are pure and safe on any thread.
class KORVANE_APP_EXPORT QrCode {
public:
    // The side of the picture a screen shows unless it asks for another.
    static constexpr int defaultSide = 260;

    // The code for `text`; none for an empty text or one too long for any QR code.
    static std::optional<QrCode> encode(const QString& text);

    // Modules per side.
    int width() const { return m_width; }
    // Whether the module at column `x`, row `y` is dark.
    bool isDark(int x, int y) const { return m_modules.at(y * m_width + x) != 0; }

    // A square picture `side` pixels wide (at least one pixel per module).
    QImage render(int side = defaultSide) const;

private:
    QrCode(int width, QByteArray modules);

    int m_width = 0;
    QByteArray m_modules;
};

} // namespace korvane
