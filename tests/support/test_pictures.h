#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::test {

// A PNG file whose header claims `width` by `height` pixels, with checksums that hold, but whose
// only pixel data is one compressed empty row: a decoder that believed the header would set out
// to allocate width * height * 3 bytes.
QByteArray pngClaiming(quint32 width, quint32 height);

// Writes `bytes` to `path` (replacing the file); false when that failed.
bool writeTestFile(const QString& path, const QByteArray& bytes);

} // namespace korvane::test
