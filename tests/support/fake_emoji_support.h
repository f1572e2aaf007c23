#pragma once

#include "core/platform/emoji_support.h"

#include <QSet>

namespace korvane::test {

// Emoji support from a fixed set of drawable emoji.
class FakeEmojiSupport final : public EmojiSupport {
    Q_OBJECT

public:
    using EmojiSupport::EmojiSupport;
    ~FakeEmojiSupport() override;

    bool canDraw(const QString& emoji) const override { return drawable.contains(emoji); }

    QSet<QString> drawable;
};

} // namespace korvane::test
