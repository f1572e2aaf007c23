#pragma once

#include "core/platform/emoji_support.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <atomic>
#include <memory>

namespace korvane::test {

// Emoji support that draws every emoji but those refused; counts the questions, on the UI thread
// and in background checks alike, so tests can see the answers cached.
class FakeEmojiSupport final : public EmojiSupport {
    Q_OBJECT

public:
    using EmojiSupport::EmojiSupport;
    ~FakeEmojiSupport() override;

    bool canDraw(const QString& emoji) const override { return drawCheck()(emoji); }
    DrawCheck drawCheck() const override
    {
        return [refused = refused, asked = m_asked, elsewhere = m_askedElsewhere](
                   const QString& emoji) {
            ++*asked;
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++*elsewhere;
            return !emoji.trimmed().isEmpty() && !refused.contains(emoji);
        };
    }

    // Questions asked so far, and how many of them on another thread than the application's.
    int asked() const { return *m_asked; }
    int askedElsewhere() const { return *m_askedElsewhere; }

    QSet<QString> refused;

private:
    std::shared_ptr<std::atomic<int>> m_asked = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_askedElsewhere = std::make_shared<std::atomic<int>>(0);
};

} // namespace korvane::test
