#include "host/font_emoji_support.h"

#include <QSignalSpy>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Drawable: what some installed font has a glyph for. The test machines have DejaVu, which
    // draws the classic smiley but no joined family sequence and nothing in the private planes.
    struct FontEmojiCase {
        QString text;
        bool drawable;
    };

    QList<FontEmojiCase> fontEmojiCases()
    {
        return {
            { u"☺"_s, true },
            { u"♥"_s, true },
            { QString::fromUcs4(U"\U000F0000"), false }, // private use: no font draws it
            { QString(), false },
            { u" "_s, false },
            // Without a font that knows the sequence, its parts would show side by side.
            { QString::fromUcs4(U"\u263A\u200D\u2665"), false },
            // A tone on an emoji that takes none: two pictures.
            { QString::fromUcs4(U"\U0001F600\U0001F3FB"), false },
            // With the colour emoji font of the setup script: one picture each.
            { QString::fromUcs4(U"\U0001F44D\U0001F3FD"), true },
            { QString::fromUcs4(U"\U0001F1F7\U0001F1FA"), true },
            { QString::fromUcs4(U"\u2764\uFE0F"), true },
        };
    }

    TEST(FontEmojiSupportTest, TellsDrawableFromUndrawableEmoji)
    {
        FontEmojiSupport emoji;
        for (const FontEmojiCase& c : fontEmojiCases()) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(emoji.canDraw(c.text), c.drawable);
        }
    }

    // The check for worker threads gives the same answers there, while the UI thread lays the
    // same texts out at the same time; the background check puts them in the cache.
    TEST(FontEmojiSupportTest, WorkerThreadsGetTheSameAnswers)
    {
        FontEmojiSupport emoji;
        QStringList texts;
        for (const FontEmojiCase& c : fontEmojiCases())
            texts << c.text;
        QList<QFuture<QList<bool>>> workers;
        for (int i = 0; i < 3; ++i) {
            workers << QtConcurrent::run([check = emoji.drawCheck(), texts]() mutable {
                QList<bool> answers;
                for (int round = 0; round < 20; ++round)
                    for (const QString& text : texts)
                        answers << check(text);
                return answers;
            });
        }
        for (int round = 0; round < 20; ++round)
            for (const FontEmojiCase& c : fontEmojiCases())
                ASSERT_EQ(emoji.canDraw(c.text), c.drawable) << c.text.toStdString();
        const QList<FontEmojiCase> cases = fontEmojiCases();
        for (QFuture<QList<bool>>& worker : workers) {
            const QList<bool> answers = worker.result();
            ASSERT_EQ(answers.size(), 20 * cases.size());
            for (qsizetype i = 0; i < answers.size(); ++i)
                EXPECT_EQ(answers[i], cases[i % cases.size()].drawable)
                    << cases[i % cases.size()].text.toStdString();
        }

        QSignalSpy checked(&emoji, &EmojiSupport::checked);
        emoji.checkInBackground(texts);
        ASSERT_TRUE(checked.wait(10000));
        EXPECT_TRUE(emoji.isChecked());
        for (const FontEmojiCase& c : cases)
            EXPECT_EQ(emoji.canDrawCached(c.text), c.drawable) << c.text.toStdString();
    }

} // namespace
} // namespace korvane
