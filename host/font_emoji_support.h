#pragma once

#include "core/platform/emoji_support.h"

#include <QFont>

namespace korvane {

// Emoji support from the installed fonts: an emoji counts as drawable when Qt's text layout,
// with its usual font fallback, shapes it into glyphs that all exist, and a sequence of several
// code points (joined, toned, a flag, a keycap) into a single glyph (a font that lacks the
// sequence draws its parts side by side). The check it hands to other threads lays text out with
// a font of its own, made there from the application font's description.
class FontEmojiSupport final : public EmojiSupport {
    Q_OBJECT

public:
    explicit FontEmojiSupport(QObject* parent = nullptr);
    ~FontEmojiSupport() override;

    bool canDraw(const QString& emoji) const override;
    DrawCheck drawCheck() const override;

private:
    QFont m_font;
};

} // namespace korvane
