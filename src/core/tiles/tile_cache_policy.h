#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>

namespace korvane {

// What the caching headers of one tile response allow a private cache: whether the tile may be
// stored, until when it may be used without asking the server, and the validators for asking
// cheaply (If-None-Match, If-Modified-Since). Honours Cache-Control (no-store, no-cache,
// max-age), Pragma no-cache, Expires against Date, and Age; a response that gives no lifetime
// keeps its tile fresh for a week, as the public tile servers ask of their users.
struct KORVANE_APP_EXPORT TileCachePolicy {
    bool storable = true;
    // Fresh before this instant; invalid means the tile must be revalidated before use.
    QDateTime freshUntil;
    QByteArray etag;
    QByteArray lastModified;

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // The policy of a response received at `now`.
    static TileCachePolicy fromHeaders(const Headers& headers, const QDateTime& now);
    // The policy after a 304 answer: its headers, with the stored validators where it sends none.
    TileCachePolicy revalidated(const Headers& headers, const QDateTime& now) const;

    bool isFresh(const QDateTime& now) const { return freshUntil.isValid() && now < freshUntil; }
    friend bool operator==(const TileCachePolicy&, const TileCachePolicy&) = default;
};

// An HTTP date in the preferred form ("Sun, 06 Nov 1994 08:49:37 GMT"); invalid otherwise.
KORVANE_APP_EXPORT QDateTime parseHttpDate(const QByteArray& text);

} // namespace korvane
