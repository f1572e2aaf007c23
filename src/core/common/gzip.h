#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QByteArrayView>

namespace korvane {

// `data` as a gzip file (RFC 1952: header, deflate stream, CRC-32 and length), compressed by zlib
// at `level` (0 to 9). Qt's own qCompress writes a different, zlib-only format that gzip readers
// refuse. Raises Error only when zlib itself fails (out of memory). Safe on any thread.
KORVANE_APP_EXPORT QByteArray gzipCompress(QByteArrayView data, int level = 6);

} // namespace korvane
