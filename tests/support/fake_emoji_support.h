#pragma once

#include "core/platform/emoji_support.h"

#include <QSet>

namespace korvane::test {

// Emoji support that draws every emoji but those refused; counts the questions, so tests can
// see the answers cached.
class FakeEmojiSupport final : public EmojiSupport {
    Q_OBJECT

public:
    using EmojiSupport::EmojiSupport;
    ~FakeEmojiSupport() override;

    bool canDraw(const QString& emoji) const override
    {
        ++asked;
        return !emoji.trimmed().isEmpty() && !refused.contains(emoji);
    }

    QSet<QString> refused;
    mutable int asked = 0;
};

} // namespace korvane::test
