#pragma once

#include "korvane_app_export.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace korvane {

// What a journal line is about: the application and its link, one received radio message, the
// radio's own debug log, or a failure.
enum class JournalKind { app, radio, node, error };

// "app", "radio", "node" or "error", as the journal file names the kind.
KORVANE_APP_EXPORT QString journalKindName(JournalKind kind);

// One line of the journal: when it was made, its kind, the text the journal screen shows and the
// copy the journal file receives, in which private parts (message contents, channel names,
// coordinates) are hidden. Immutable.
class KORVANE_APP_EXPORT JournalLine {
public:
    // The longest file text one line of the file carries, in UTF-16 units, the "…" that marks a
    // cut included: a host name pasted by mistake or a long error must not grow the file by
    // kilobytes with every reconnect.
    static constexpr qsizetype maxFileTextLength = 1000;

    JournalLine() = default;
    JournalLine(QDateTime time, JournalKind kind, QString text, QString fileText);
    // A line whose file text is its text.
    JournalLine(QDateTime time, JournalKind kind, QString text);

    // Local time of the line.
    const QDateTime& time() const { return m_time; }
    JournalKind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    const QString& fileText() const { return m_fileText; }

    // The line as the journal file holds it, without its line break: the local time as
    // "2024-05-01T09:03:07.120", a blank, the kind's name padded with blanks to 5 characters, a
    // blank and the file text, its line feeds and carriage returns written as \n and \r. A file
    // text longer than maxFileTextLength is cut between two characters and ends with "…".
    QString fileLine() const;

    friend bool operator==(const JournalLine&, const JournalLine&) = default;

private:
    QDateTime m_time;
    JournalKind m_kind = JournalKind::app;
    QString m_text;
    QString m_fileText;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::JournalLine)
