#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace korvane {

// Tiles are 256 or 512 pixels square; a bigger picture is refused before it is decoded.
inline constexpr int maxTileImageSide = 1024;

// A tile body read into an image ready to draw, or the Russian text of why it cannot be.
struct DecodedTile {
    QImage image;
    QString error;
};

// Reads the whole body, so that a picture cut short or broken inside fails here and not later;
// refuses one larger than maxTileImageSide on either side without decoding it. Safe on any thread.
KORVANE_APP_EXPORT DecodedTile decodeTile(const QByteArray& bytes);

} // namespace korvane
