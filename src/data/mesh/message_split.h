#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace korvane {

// One text packet carries at most this many bytes of UTF-8.
inline constexpr qsizetype maxMessageBytes = 200;

// The UTF-8 length of `text`, the measure of every text limit of a message.
KORVANE_APP_EXPORT qsizetype messageBytes(QStringView text);

// Cuts a text that does not fit one packet into numbered parts ("[2/3] " and the piece), each at
// most maxMessageBytes of UTF-8, wrapped at whitespace where the words allow. The prefix is
// wide enough for the part count, so a text of ten or more parts is wrapped again with the
// smaller budget that a two-digit prefix leaves. Pure functions, safe on any thread; linear in
// the text's length for each prefix width tried.
class KORVANE_APP_EXPORT MessageSplit {
public:
    // The texts to send: none for a text of whitespace only, the trimmed text alone when it fits
    // one packet, else the numbered parts. The count is not bounded here; the composer refuses to
    // send more than it allows.
    static QStringList split(QStringView text);

    // The greedy word wrap behind split(): pieces of at most `budget` UTF-8 bytes, each trimmed
    // and none empty. Whitespace inside a piece stays. A word longer than the budget is cut
    // between code points (a surrogate pair stays whole), which may separate the code points of
    // one visible character. A budget below the size of one code point still takes that code
    // point as a piece of its own.
    static QStringList wrap(QStringView text, qsizetype budget);
};

} // namespace korvane
