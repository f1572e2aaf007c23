#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringList>

namespace korvane {

// Turns the radio's debug text, arriving in chunks that split lines anywhere, into clean lines:
// colour codes removed, white space and carriage returns trimmed, empty lines dropped. An
// unfinished line is kept for the next chunk (across reconnects too); a stream without line feeds
// is cut into a line once it passes 2,000 characters, so the buffer stays bounded.
class KORVANE_APP_EXPORT NodeLogLines {
public:
    // Longest unfinished line (UTF-16 code units) kept while waiting for its line feed.
    static constexpr qsizetype maxPending = 2000;

    // Takes one chunk; returns the lines it completed, in order.
    QStringList add(const QString& chunk);

    // The text received since the last complete line.
    const QString& pending() const { return m_buffer; }

private:
    QString m_buffer;
};

} // namespace korvane
