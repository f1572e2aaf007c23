#include "host/font_emoji_support.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QTextLayout>

namespace korvane {

FontEmojiSupport::FontEmojiSupport(QObject* parent)
    : EmojiSupport(parent)
    , m_font(QGuiApplication::font())
{
}

FontEmojiSupport::~FontEmojiSupport() = default;

bool FontEmojiSupport::canDraw(const QString& emoji) const
{
    if (emoji.trimmed().isEmpty())
        return false;
    QTextLayout layout(emoji, m_font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun& run : runs) {
        for (const quint32 index : run.glyphIndexes()) {
            if (index == 0) // the font's "missing glyph" box
                return false;
            ++glyphs;
        }
    }
    if (glyphs == 0)
        return false;
    return !emoji.contains(QChar(0x200D)) || glyphs == 1;
}

} // namespace korvane
