#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringView>

// Byte lengths of texts as the radio stores them (UTF-8), counted per code point from the UTF-16
// text, so that a limit is checked and applied without encoding the text first.
namespace korvane::utf8 {

// The length of `text` in UTF-8. A surrogate that is not part of a pair counts 3 bytes, the
// length of the replacement character that stands for it (QString::toUtf8 writes a shorter "?",
// so a text within the count always fits once encoded).
KORVANE_APP_EXPORT qsizetype length(QStringView text);

// `text` unchanged when its UTF-8 form has at most `maxBytes` bytes; otherwise the longest run of
// whole code points from its start that fits. A code point is never cut, so a four-byte emoji that
// would cross the limit goes as a whole.
KORVANE_APP_EXPORT QString truncated(QStringView text, qsizetype maxBytes);

// How many UTF-16 units of `text` truncated() keeps: the end of the longest run of whole code
// points from its start that fits in `maxBytes`. Reads no further than that run.
KORVANE_APP_EXPORT qsizetype fittingPrefix(QStringView text, qsizetype maxBytes);

} // namespace korvane::utf8
