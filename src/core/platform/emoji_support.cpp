#include "core/platform/emoji_support.h"

namespace korvane {

EmojiSupport::~EmojiSupport() = default;

bool EmojiSupport::canDrawCached(const QString& emoji) const
{
    const auto known = m_drawable.constFind(emoji);
    if (known != m_drawable.cend())
        return *known;
    const bool drawable = canDraw(emoji);
    m_drawable.insert(emoji, drawable);
    return drawable;
}

} // namespace korvane
