#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

// Where a tile's image came from.
enum class TileOrigin {
    none, // no image: see the error
    network, // fetched now
    cache, // a fresh or revalidated cached copy
    staleCache, // a cached copy served because the server could not be reached
};

// The outcome of one tile fetch: the encoded image (PNG, JPEG, WebP or GIF), or the Russian text
// of why there is none.
struct TileResult {
    QByteArray image;
    TileOrigin origin = TileOrigin::none;
    QString error;

    bool hasImage() const { return origin != TileOrigin::none; }
};

} // namespace korvane
