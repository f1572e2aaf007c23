#include "core/update/release_notes.h"

#include <QRegularExpression>

#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // \s and \S follow Unicode, so a no-break space separates a heading mark from its text.
    constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;

    const QRegularExpression& headingPattern()
    {
        static const QRegularExpression pattern(u"^#{1,6}\\s+(.*)$"_s, unicode);
        return pattern;
    }

    const QRegularExpression& bulletPattern()
    {
        static const QRegularExpression pattern(u"^[-*+]\\s+(.*)$"_s, unicode);
        return pattern;
    }

    const QRegularExpression& emphasisPattern()
    {
        static const QRegularExpression pattern(
            u"(^|\\s)[*_](\\S[^*_]*\\S|\\S)[*_](?=\\s|$|[.,;:!?])"_s, unicode);
        return pattern;
    }

    // The application's title must end at a word boundary: "Korvane Meshes" stays a heading.
    const QRegularExpression& titlePattern()
    {
        static const QRegularExpression pattern(
            u"^Korvane Mesh\\b"_s, QRegularExpression::CaseInsensitiveOption);
        return pattern;
    }

    using Observer = ReleaseNotes::Observer;

    void noteSearch(Observer* observer, const QRegularExpression& pattern, QStringView subject,
        qsizetype from = 0)
    {
        if (observer)
            observer->searched(pattern, subject, from);
    }

    // Every "[text](address)" becomes its text. Written out instead of a regular expression so
    // that a line full of "[" stays linear: a failed "[" never makes later ones rescan the text.
    QString dropLinkAddresses(QStringView text, Observer* observer)
    {
        // indexOf() that tells the observer how many positions it visited.
        const auto find = [text, observer](char16_t c, qsizetype from) {
            const qsizetype at = text.indexOf(c, from);
            if (observer)
                observer->scanned(at < 0 ? text.size() - from : at - from + 1);
            return at;
        };
        QString out;
        out.reserve(text.size());
        qsizetype copied = 0;
        qsizetype from = 0;
        while (true) {
            const qsizetype open = find(u'[', from);
            if (open < 0)
                break;
            const qsizetype close = find(u']', open + 1);
            if (close < 0)
                break; // no "]" left, so no later "[" can start a link either
            if (close == open + 1) {
                from = open + 1;
                continue;
            }
            // Every "[" between open and close meets the same "]", so they fail alike.
            if (close + 1 >= text.size() || text[close + 1] != u'(') {
                from = close + 1;
                continue;
            }
            const qsizetype end = find(u')', close + 2);
            if (end < 0)
                break; // no ")" left for this or any later link
            out += text.mid(copied, open - copied);
            out += text.mid(open + 1, close - open - 1);
            copied = end + 1;
            from = end + 1;
        }
        out += text.mid(copied);
        return out;
    }

    QString dropEmphasis(const QString& text, Observer* observer)
    {
        QString out;
        qsizetype copied = 0;
        // Each search of the iterator starts where the match before it ended.
        noteSearch(observer, emphasisPattern(), text);
        QRegularExpressionMatchIterator it = emphasisPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            noteSearch(observer, emphasisPattern(), text, match.capturedEnd(0));
            out += QStringView(text).mid(copied, match.capturedStart(0) - copied);
            out += match.capturedView(1);
            out += match.capturedView(2);
            copied = match.capturedEnd(0);
        }
        if (copied == 0)
            return text;
        out += QStringView(text).mid(copied);
        return out;
    }

    // ReleaseNotes::cleanInline(), telling `observer` of its passes.
    QString inlineToPlain(QStringView text, Observer* observer)
    {
        QString plain = dropLinkAddresses(text, observer);
        plain.remove(u"**"_s);
        plain.remove(u"__"_s);
        plain.remove(u'`');
        return dropEmphasis(plain, observer).trimmed();
    }

    // Collects blocks while the lines are read; an open paragraph or bullet grows line by line.
    class NotesBuilder {
    public:
        explicit NotesBuilder(Observer* observer)
            : m_observer(observer)
        {
        }
        void close()
        {
            if (m_paragraph)
                m_blocks.append({ NotesBlock::Kind::Paragraph, *std::exchange(m_paragraph, {}) });
            if (m_bullet)
                m_blocks.append({ NotesBlock::Kind::Bullet, *std::exchange(m_bullet, {}) });
        }
        void heading(QString text)
        {
            close();
            noteSearch(m_observer, titlePattern(), text);
            if (!titlePattern().match(text).hasMatch())
                m_blocks.append({ NotesBlock::Kind::Heading, std::move(text) });
        }
        void bullet(QString text)
        {
            close();
            m_bullet = std::move(text);
        }
        void line(const QString& text)
        {
            std::optional<QString>& open = m_bullet ? m_bullet : m_paragraph;
            if (!open) {
                open = text;
            } else {
                open->append(u' ');
                open->append(text);
            }
        }
        QList<NotesBlock> take()
        {
            close();
            return std::move(m_blocks);
        }

    private:
        Observer* m_observer;
        QList<NotesBlock> m_blocks;
        std::optional<QString> m_paragraph;
        std::optional<QString> m_bullet;
    };

} // namespace

ReleaseNotes::Observer::~Observer() = default;

ReleaseNotes::ReleaseNotes(QList<NotesBlock> blocks)
    : m_blocks(std::move(blocks))
{
}

QString ReleaseNotes::cleanInline(QStringView text) { return inlineToPlain(text, nullptr); }

ReleaseNotes ReleaseNotes::parse(QStringView body, Observer* observer)
{
    QString text = body.toString();
    text.remove(u'\r');
    NotesBuilder builder(observer);
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty()) {
            builder.close();
            continue;
        }
        noteSearch(observer, headingPattern(), line);
        if (const QRegularExpressionMatch heading = headingPattern().match(line);
            heading.hasMatch()) {
            builder.heading(inlineToPlain(heading.capturedView(1), observer));
            continue;
        }
        noteSearch(observer, bulletPattern(), line);
        if (const QRegularExpressionMatch bullet = bulletPattern().match(line); bullet.hasMatch()) {
            builder.bullet(inlineToPlain(bullet.capturedView(1), observer));
            continue;
        }
        builder.line(inlineToPlain(line, observer));
    }
    return ReleaseNotes(builder.take());
}

QString ReleaseNotes::summary() const
{
    QStringList parts;
    for (const NotesBlock& block : m_blocks) {
        if (block.kind == NotesBlock::Kind::Paragraph) {
            parts.append(block.text);
            break;
        }
    }
    QStringList headings;
    for (const NotesBlock& block : m_blocks) {
        if (block.kind == NotesBlock::Kind::Heading)
            headings.append(block.text);
    }
    if (!headings.isEmpty())
        parts.append(headings.join(u" · "_s));
    return parts.join(u'\n');
}

} // namespace korvane
