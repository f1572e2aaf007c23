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

    // Every "[text](address)" becomes its text. Written out instead of a regular expression so
    // that a line full of "[" stays linear: a failed "[" never makes later ones rescan the text.
    QString dropLinkAddresses(QStringView text)
    {
        QString out;
        out.reserve(text.size());
        qsizetype copied = 0;
        qsizetype from = 0;
        while (true) {
            const qsizetype open = text.indexOf(u'[', from);
            if (open < 0)
                break;
            const qsizetype close = text.indexOf(u']', open + 1);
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
            const qsizetype end = text.indexOf(u')', close + 2);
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

    QString dropEmphasis(const QString& text)
    {
        QString out;
        qsizetype copied = 0;
        QRegularExpressionMatchIterator it = emphasisPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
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

    // Collects blocks while the lines are read; an open paragraph or bullet grows line by line.
    class NotesBuilder {
    public:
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
        QList<NotesBlock> m_blocks;
        std::optional<QString> m_paragraph;
        std::optional<QString> m_bullet;
    };

} // namespace

ReleaseNotes::ReleaseNotes(QList<NotesBlock> blocks)
    : m_blocks(std::move(blocks))
{
}

QString ReleaseNotes::cleanInline(QStringView text)
{
    QString plain = dropLinkAddresses(text);
    plain.remove(u"**"_s);
    plain.remove(u"__"_s);
    plain.remove(u'`');
    return dropEmphasis(plain).trimmed();
}

ReleaseNotes ReleaseNotes::parse(QStringView body)
{
    QString text = body.toString();
    text.remove(u'\r');
    NotesBuilder builder;
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty()) {
            builder.close();
            continue;
        }
        if (const QRegularExpressionMatch heading = headingPattern().match(line);
            heading.hasMatch()) {
            builder.heading(cleanInline(heading.capturedView(1)));
            continue;
        }
        if (const QRegularExpressionMatch bullet = bulletPattern().match(line); bullet.hasMatch()) {
            builder.bullet(cleanInline(bullet.capturedView(1)));
            continue;
        }
        builder.line(cleanInline(line));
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
