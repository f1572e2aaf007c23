#include "host/font_emoji_support.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QTextLayout>

#include <optional>

namespace korvane {
namespace {

    bool drawsAsOnePicture(const QFont& font, const QString& emoji)
    {
        if (emoji.trimmed().isEmpty())
            return false;
        QTextLayout layout(emoji, font);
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
        // A sequence (joined, toned, a flag's letters or tags, a keycap) that no font knows is
        // drawn as its parts side by side: only one glyph for the whole counts as drawing it.
        qsizetype codePoints = 0;
        for (const char32_t code : emoji.toUcs4())
            if (code != 0xFE0F && code != 0xFE0E)
                ++codePoints;
        return codePoints <= 1 || glyphs == 1;
    }

} // namespace

FontEmojiSupport::FontEmojiSupport(QObject* parent)
    : EmojiSupport(parent)
    , m_font(QGuiApplication::font())
{
}

FontEmojiSupport::~FontEmojiSupport() = default;

bool FontEmojiSupport::canDraw(const QString& emoji) const
{
    return drawsAsOnePicture(m_font, emoji);
}

EmojiSupport::DrawCheck FontEmojiSupport::drawCheck() const
{
    // Copies of a QFont share its data, and laying text out fills an engine cache in that data:
    // m_font is the UI thread's alone. The check builds its own font (fresh data, from the
    // families constructor) on its first call, on the thread that runs it; Qt keeps one font
    // cache per thread, and text layout is reentrant.
    return [description = m_font.toString(), font = std::optional<QFont>()](
               const QString& emoji) mutable {
        if (!font) {
            font.emplace(QStringList());
            font->fromString(description);
        }
        return drawsAsOnePicture(*font, emoji);
    };
}

} // namespace korvane
