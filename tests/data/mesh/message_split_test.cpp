/*
 * Checks how a long text is cut into parts that each fit one packet, how words are wrapped to a
 * byte budget and how message bytes are counted. Tables pin exact results at the edges, and a
 * shared check of what holds for any split runs both on the table cases and on generated texts.
 */
#include "data/mesh/message_split.h"

#include "support/test_support.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QString grin = u"\U0001F600"_s; // 4 bytes of UTF-8, a surrogate pair in UTF-16

    QString letters(qsizetype count, char16_t letter = u'a') { return QString(count, letter); }

    // The piece is inserted by the last arg(), so a percent sign inside it is not taken for a
    // placeholder. Parts are counted from 1.
    QStringList numbered(const QStringList& pieces)
    {
        QStringList parts;
        for (qsizetype k = 0; k < pieces.size(); ++k)
            parts << u"[%1/%2] %3"_s.arg(k + 1).arg(pieces.size()).arg(pieces.at(k));
        return parts;
    }

    QStringList words(int count, const QString& word)
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << word;
        return list;
    }

    QString withoutSpace(QStringView text)
    {
        QString out;
        for (const QChar c : text) {
            if (!c.isSpace())
                out.append(c);
        }
        return out;
    }

    // What holds for every split: each part fits one packet, no code point is halved, and the
    // parts carry exactly the text's non-whitespace characters, in order.
    void expectSoundParts(const QString& text, const QStringList& parts)
    {
        QString carried;
        for (const QString& part : parts) {
            EXPECT_LE(messageBytes(part), maxMessageBytes) << part.toStdString();
            EXPECT_FALSE(part.isEmpty());
            EXPECT_EQ(part, part.trimmed());
            EXPECT_FALSE(part.back().isHighSurrogate()) << part.toStdString();
            // A single part has no prefix; in others the piece starts right after the first
            // bracket and space, where a code point could have been cut.
            const QStringView piece = parts.size() == 1
                ? QStringView(part)
                : QStringView(part).sliced(part.indexOf(u"] "_s) + 2);
            EXPECT_FALSE(piece.front().isLowSurrogate()) << part.toStdString();
            carried += withoutSpace(piece);
        }
        // Whitespace is left out on both sides because a split may drop it where a part begins or
        // ends.
        EXPECT_EQ(carried, withoutSpace(text));
    }

    TEST(MessageSplit, Split)
    {
        struct Case {
            const char* name;
            QString text;
            QStringList parts;
        };
        // The limit is 200 bytes. One-digit numbering such as [1/2] takes 6 with its space,
        // leaving 194; [10/10] takes 8, leaving 192. So 1747 letters need a tenth part and are
        // wrapped anew: 9 times 192 is 1728, and 19 remain. One letter and 48 emoji make 193
        // bytes, and 39 words with 38 spaces exactly 194.
        const std::array cases = {
            Case { "200 bytes go as one part without prefix", letters(200), { letters(200) } },
            Case { "201 bytes make two numbered parts", letters(201),
                numbered({ letters(194), letters(7) }) },
            Case { "500 ASCII letters: 194, 194 and 112", letters(500),
                numbered({ letters(194), letters(194), letters(112) }) },
            Case { "nine full parts keep the one-digit prefix", letters(194 * 9),
                numbered(words(9, letters(194))) },
            Case { "ten parts are wrapped again at 192 and numbered up to 10/10",
                letters(194 * 9 + 1), numbered(words(9, letters(192)) << letters(19)) },
            Case { "a Cyrillic word is cut after 97 letters", letters(250, u'ж'),
                numbered({ letters(97, u'ж'), letters(97, u'ж'), letters(56, u'ж') }) },
            Case { "a four-byte emoji is never cut", u"a"_s + grin.repeated(60),
                numbered({ u"a"_s + grin.repeated(48), grin.repeated(12) }) },
            Case { "words wrap at whitespace", words(50, u"word"_s).join(u' '),
                numbered({ words(39, u"word"_s).join(u' '), words(11, u"word"_s).join(u' ') }) },
            Case { "each part is trimmed", letters(190) + u"\n\n   "_s + letters(20) + u"  "_s,
                numbered({ letters(190), letters(20) }) },
            Case { "surrounding whitespace is dropped", u"  \n привет\tмир  \t"_s,
                { u"привет\tмир"_s } },
            Case { "whitespace only gives nothing", u" \n\t  "_s, {} },
            Case { "empty gives nothing", QString(), {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QStringList parts = MessageSplit::split(c.text);
            EXPECT_EQ(parts, c.parts);
            expectSoundParts(c.text, parts);
        }
    }

    TEST(MessageSplit, Wrap)
    {
        struct Case {
            const char* name;
            QString text;
            qsizetype budget;
            QStringList pieces;
        };
        // With 5 bytes, aa, two spaces and bb would need 6, so a piece ends after aa, while bb, a
        // newline and cc fill exactly 5. A code point larger than the budget still becomes a
        // piece, as otherwise the wrapping could not move on.
        const std::array cases = {
            Case {
                "whitespace inside a piece stays", u"aa  bb\ncc"_s, 5, { u"aa"_s, u"bb\ncc"_s } },
            Case { "the last chunk of a cut word goes on filling", u"abcdef g"_s, 4,
                { u"abcd"_s, u"ef g"_s } },
            Case { "a cut word between whole words", u"ab cdefgh ij"_s, 4,
                { u"ab"_s, u"cdef"_s, u"gh"_s, u"ij"_s } },
            Case { "surrogate pairs stay together", grin.repeated(3), 6, { grin, grin, grin } },
            Case { "a budget below one code point still takes it", u"a"_s + grin, 2,
                { u"a"_s, grin } },
            Case { "leading whitespace is no token", u"   ab"_s, 10, { u"ab"_s } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(MessageSplit::wrap(c.text, c.budget), c.pieces);
        }
    }

    // Mixed texts of every kind of character: the invariants hold whatever the words are.
    TEST(MessageSplit, MixedTextsKeepEveryInvariant)
    {
        // Code points of 1 to 4 UTF-8 bytes, and a flag made of two of them.
        const std::array<QString, 8> alphabet
            = { u"a"_s, u"Z"_s, u"ж"_s, u"Ё"_s, u"€"_s, grin, u"\U0001F1F7\U0001F1FA"_s, u"7"_s };
        const std::array<QString, 5> spaces = { u" "_s, u"  "_s, u"\n"_s, u"\t"_s, u"\u00A0"_s };
        // The fixed seed repeats the same texts on every run, so the traced round number is enough
        // to find a failure again.
        QRandomGenerator random(20260301);
        for (int round = 0; round < 40; ++round) {
            QString text;
            const int wordCount = random.bounded(1, 150);
            for (int w = 0; w < wordCount; ++w) {
                // The upper bound is exclusive. Every fourth round allows words of up to 399
                // entries, far longer than one part, which forces cuts inside words.
                const int length = random.bounded(1, round % 4 == 0 ? 400 : 30);
                for (int i = 0; i < length; ++i)
                    text += alphabet.at(random.bounded(int(alphabet.size())));
                text += spaces.at(random.bounded(int(spaces.size())));
            }
            SCOPED_TRACE(round);
            const QStringList parts = MessageSplit::split(text);
            // Each text has at least one word of at least one character, so an empty split would
            // be an error.
            ASSERT_FALSE(parts.isEmpty());
            expectSoundParts(text, parts);
        }
    }

    TEST(MessageSplit, MessageBytesCountsUtf8)
    {
        EXPECT_EQ(messageBytes(u"abc"_s), 3);
        EXPECT_EQ(messageBytes(u"жё"_s), 4);
        // 3 bytes for the euro sign and 4 for the emoji.
        EXPECT_EQ(messageBytes(u"€"_s + grin), 7);
        EXPECT_EQ(messageBytes(QString()), 0);
    }

} // namespace
} // namespace korvane
