#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringView>

class QRegularExpression;

namespace korvane {

// One block of release notes: a heading, a paragraph or a bullet, as plain text.
struct KORVANE_APP_EXPORT NotesBlock {
    enum class Kind { Heading, Paragraph, Bullet };

    Kind kind = Kind::Paragraph;
    QString text;

    bool operator==(const NotesBlock&) const = default;
};

// A release description reduced to headings, paragraphs and bullets for the update banner and
// the release notes sheet. Only the Markdown a release description commonly uses is understood
// (headings, "-", "*" and "+" bullets, links, bold, single emphasis and code marks); anything
// else reads as paragraph text, so parsing never fails. Headings that repeat the application's
// title and version ("Korvane Mesh 1.2.0") are left out. Linear in the text's length.
class KORVANE_APP_EXPORT ReleaseNotes {
public:
    // Hears the parser's own scans and each of its pattern searches, so that a test can count
    // its work: a description is outside input, and a pass that restarts at each position it
    // gives up on would freeze the UI thread. The parse is the same with or without one; an
    // exception the observer throws ends it.
    class KORVANE_APP_EXPORT Observer {
    public:
        virtual ~Observer();
        // A scan written out in the parser visited this many positions.
        virtual void scanned(qsizetype positions) = 0;
        // `pattern` was searched for in `subject` from `from` on.
        virtual void searched(
            const QRegularExpression& pattern, QStringView subject, qsizetype from)
            = 0;
    };

    ReleaseNotes() = default;
    explicit ReleaseNotes(QList<NotesBlock> blocks);

    static ReleaseNotes parse(QStringView body, Observer* observer = nullptr);

    const QList<NotesBlock>& blocks() const { return m_blocks; }
    bool isEmpty() const { return m_blocks.isEmpty(); }

    // The banner text: the first paragraph, then a line with all headings joined by " · ";
    // either line is left out when there is nothing for it.
    QString summary() const;

    // Inline Markdown reduced to plain text: link addresses, bold, code and emphasis marks
    // removed, white space trimmed.
    static QString cleanInline(QStringView text);

private:
    QList<NotesBlock> m_blocks;
};

} // namespace korvane
