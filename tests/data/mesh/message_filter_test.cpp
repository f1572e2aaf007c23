#include "data/mesh/message_filter.h"
#include "data/mesh/string_list.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    MessageFilter filterOf(const QStringList& words)
    {
        return MessageFilter({ .enabled = true, .words = words });
    }

    TEST(StringList, DecodesTheTextsOfAJsonArrayAndNothingElse)
    {
        struct Case {
            std::optional<QString> stored;
            QStringList texts;
        };
        const std::array cases = {
            Case { std::nullopt, {} },
            Case { u""_s, {} },
            Case { u"[]"_s, {} },
            Case { uR"(["a", 1, "b", null, ["c"], {"d": "e"}, ""])"_s, { u"a"_s, u"b"_s, u""_s } },
            Case { uR"({"a": "b"})"_s, {} },
            Case { u"42"_s, {} },
            Case { uR"("spam")"_s, {} },
            Case { uR"(["spam", )"_s, {} },
            Case { u"не JSON"_s, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
            EXPECT_EQ(decodeStringList(c.stored), c.texts);
        }
    }

    TEST(MessageFilter, WordsMatchAsWholeWordsAndPatternsAsWritten)
    {
        struct Case {
            QString word;
            QString body;
            bool hidden;
        };
        const std::array cases = {
            Case { u"spam"_s, u"SPAM!"_s, true },
            Case { u"spam"_s, u"это spam"_s, true },
            Case { u"spam"_s, u"spammer"_s, false },
            Case { u"spam"_s, u"antispam"_s, false },
            Case { u"spam"_s, u"spam_bot"_s, false },
            Case { u"spam"_s, u"spam2"_s, false },
            Case { u" Spam "_s, u"(spam)"_s, true },
            Case { u"спам"_s, u"Опять СПАМ."_s, true },
            Case { u"спам"_s, u"спамер"_s, false },
            Case { u"c++"_s, u"пишу на C++ и rust"_s, true },
            Case { u"c++"_s, u"c++x"_s, false },
            Case { u"c++"_s, u"abc++"_s, false },
            Case { u"c++"_s, u"cc"_s, false },
            Case { u"a.b"_s, u"axb"_s, false },
            Case { u"\U0001F525"_s, u"горячо \U0001F525"_s, true },
            Case { uR"(regex:^\d+$)"_s, u"12345"_s, true },
            Case { uR"(regex:^\d+$)"_s, u"123 45"_s, false },
            Case { u"regex:ab"_s, u"xABy"_s, true },
            // Unicode mode: word boundaries and classes know Cyrillic letters.
            Case { uR"(regex:\bкот\b)"_s, u"Кот!"_s, true },
            Case { uR"(regex:\bкот\b)"_s, u"котлета"_s, false },
            // The prefix is case-sensitive: this is an ordinary word.
            Case { u"Regex:foo"_s, u"foo"_s, false },
            Case { u"Regex:foo"_s, u"say regex:FOO now"_s, true },
            // Broken or empty patterns are dropped without error.
            Case { u"regex:("_s, u"("_s, false },
            Case { u"regex:"_s, u"regex:"_s, false },
            Case { u"   "_s, u"   "_s, false },
            // A backtracking verb at the start is part of the pattern, not an option.
            Case { u"regex:(*COMMIT)abc"_s, u"abc"_s, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE((c.word + u" / "_s + c.body).toStdString());
            EXPECT_EQ(filterOf({ c.word }).hides(c.body), c.hidden);
        }
        EXPECT_FALSE(compileFilterWord(u"regex:("_s).has_value());
        EXPECT_FALSE(compileFilterWord(u"regex:"_s).has_value());
        EXPECT_FALSE(compileFilterWord(u" "_s).has_value());
    }

    TEST(MessageFilter, SearchesEveryUsableWordWhateverItsPlace)
    {
        const MessageFilter filter = filterOf({ u"spam"_s, u"regex:("_s, u"regex:b+"_s, u""_s,
            u"c++"_s, QString(QChar(0xD800)), u"regex:^ok$"_s, u"реклама"_s });
        EXPECT_EQ(filter.words().size(), 8);
        EXPECT_TRUE(filter.hasPatterns());
        for (const QString& body : { u"SPAM"_s, u"abbb"_s, u"c++"_s, u"OK"_s, u"Реклама!"_s }) {
            SCOPED_TRACE(body.toStdString());
            EXPECT_TRUE(filter.hides(body));
        }
        EXPECT_FALSE(filter.hides(u"ничего такого"_s));
        EXPECT_FALSE(filterOf({ u"regex:("_s, u" "_s }).hasPatterns());
    }

    TEST(MessageFilter, HidesNothingWhenOffOrOffForTheChatOrWithoutPatterns)
    {
        const QString body = u"spam"_s;
        EXPECT_FALSE(MessageFilter({ .enabled = false, .words = { u"spam"_s } }).hides(body));
        EXPECT_FALSE(filterOf({ u"spam"_s }).hides(body, true));
        EXPECT_FALSE(filterOf({ u"regex:("_s, u"  "_s }).hides(body));
        EXPECT_FALSE(MessageFilter().hides(body));
        EXPECT_TRUE(filterOf({ u"spam"_s }).hides(body, false));
    }

    TEST(MessageFilter, SearchesOnlyTheFirstTenThousandUnits)
    {
        struct Case {
            const char* name;
            QString body;
            bool hidden;
        };
        const QString filler = u"x"_s;
        const std::array cases = {
            Case { "match inside", filler.repeated(9990) + u" spam"_s, true },
            Case { "match ends at the limit", filler.repeated(9995) + u" spam"_s, true },
            Case { "match cut by the limit", filler.repeated(9997) + u" spam"_s, false },
            Case { "match after the limit", filler.repeated(10000) + u" spam"_s, false },
            Case { "match after the limit in a long body",
                filler.repeated(15000) + u" spam "_s + filler.repeated(5000), false },
        };
        for (const QString& word : { u"spam"_s, u"regex:sp[a]m"_s }) {
            const MessageFilter filter = filterOf({ word });
            for (const Case& c : cases) {
                SCOPED_TRACE(word.toStdString() + ": " + c.name);
                EXPECT_EQ(filter.hides(c.body), c.hidden);
            }
        }
    }

    TEST(MessageFilter, SearchesBodiesThatAreNotValidUtf16)
    {
        const MessageFilter filter = filterOf({ u"spam"_s, u"regex:^x+ sp"_s });
        // A stray surrogate anywhere would make the engine refuse the whole body.
        EXPECT_TRUE(filter.hides(u"spam "_s + QChar(0xDC00)));
        EXPECT_TRUE(filter.hides(QString(QChar(0xD800)) + u" spam"_s));
        // A pair cut in two by the limit leaves half of it at the end.
        const QString cutPair = u"x"_s.repeated(9993) + u" spam "_s + u"\U0001F525"_s;
        ASSERT_TRUE(cutPair[9999].isHighSurrogate());
        EXPECT_TRUE(filter.hides(cutPair));
    }

    TEST(MessageFilter, CatastrophicPatternsGiveUpAsNoMatch)
    {
        // Without a limit this would try every way of splitting 9,999 letters into groups.
        const MessageFilter nested = filterOf({ u"regex:(a+)+$"_s });
        EXPECT_FALSE(nested.hides(u"a"_s.repeated(9999) + u"!"_s));
        EXPECT_TRUE(nested.hides(u"a"_s.repeated(9999)));
        // With 10,000 letters the "!" lies past the searched part, which then matches at once.
        EXPECT_TRUE(nested.hides(u"a"_s.repeated(10000) + u"!"_s));

        // The body holds "!", so the pattern matches there; but the first alternative at the
        // first position needs about a million steps, far over the filter's limit (and under
        // PCRE2's default of ten million), and reaching the limit ends the whole search.
        const QString body = u"a"_s.repeated(20) + u"!"_s;
        ASSERT_TRUE(QRegularExpression(u"(a+)+$|!"_s).match(body).hasMatch());
        EXPECT_FALSE(filterOf({ u"regex:(a+)+$|!"_s }).hides(body));
        EXPECT_TRUE(filterOf({ u"regex:!"_s }).hides(body));
        // A pattern cannot lift the limit with options of its own.
        EXPECT_FALSE(filterOf({ u"regex:(*LIMIT_MATCH=100000000)(a+)+$|!"_s }).hides(body));
        EXPECT_FALSE(filterOf(
            { u"regex:(*NO_JIT)(*LIMIT_DEPTH=100000000)(*LIMIT_MATCH=100000000)(a+)+$|!"_s })
                         .hides(body));
    }

    TEST(MessageFilter, BoundedRepeatsThatBacktrackGiveUpAsNoMatch)
    {
        // Each body matches near its end, but only after every earlier position has tried
        // every split of the run between the two repeats: far more work than one body may cost.
        struct Case {
            QString word;
            QString body;
        };
        const Case cases[] = {
            { uR"(regex:a{0,300}a{0,300}\d)"_s, u"a"_s.repeated(9998) + u"7"_s },
            { uR"(regex:x{0,1000}x{0,1000}\d)"_s, u"x"_s.repeated(9998) + u"7"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.word.toStdString());
            const MessageFilter filter = filterOf({ c.word });
            EXPECT_FALSE(filter.hides(c.body));
            // The same pattern on a short body, and its match at the start of a long one.
            EXPECT_TRUE(filter.hides(c.body.right(50)));
            EXPECT_TRUE(filter.hides(u"7"_s + c.body));
        }
        // The bound is the body's, shared by its patterns: once one has spent it, the words
        // after it are not searched, while the plain words (searched first) still are.
        const QString body = u"a"_s.repeated(9990) + u"7 spam"_s;
        EXPECT_TRUE(filterOf({ u"regex:spam"_s }).hides(body));
        EXPECT_FALSE(filterOf({ uR"(regex:a{0,300}a{0,300}\d)"_s, u"regex:spam"_s }).hides(body));
        EXPECT_TRUE(filterOf({ uR"(regex:a{0,300}a{0,300}\d)"_s, u"spam"_s }).hides(body));
    }

    // The work units let these long scans through. The thread CPU-time cap behind the units is
    // left out here: how soon a scan spends it depends on the machine (a Debug build on a busy
    // one spent it on the last case), and the worst scan's time is BM_BoundedRepeats/scanToTheEnd.
    TEST(MessageFilter, LongScansWithinTheLimitStillMatch)
    {
        const QString tail = u"x"_s.repeated(9980);
        const struct {
            QString word;
            QString body;
        } cases[] = {
            { u"regex:спам.*казино"_s, u"спам "_s + tail + u" казино"_s },
            { u"regex:спам.*казино"_s, u"спам казино "_s + tail },
            { uR"(regex:^\d+$)"_s, u"7"_s.repeated(10000) },
            { uR"(regex:(?:\w+\s+){3}спам)"_s, tail + u" раз два три спам"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.word.toStdString());
            ASSERT_LE(c.body.size(), filterScanLimit);
            const std::optional<FilterPattern> pattern = compileFilterWord(c.word);
            ASSERT_TRUE(pattern);
            ASSERT_EQ(pattern->kind(), FilterPattern::Kind::Bounded);
            FilterPattern::Budget budget(filterWorkUnits, std::chrono::hours(1));
            EXPECT_TRUE(pattern->matches(c.body, &budget));
            EXPECT_FALSE(budget.isSpent());
        }
    }

    TEST(MessageFilter, AddFilterWord)
    {
        struct Case {
            QStringList words;
            QString word;
            QStringList result;
        };
        const std::array cases = {
            Case { { u"spam"_s }, u" Spam "_s, { u"spam"_s } },
            Case { { u"Спам"_s }, u"сПАМ"_s, { u"Спам"_s } },
            Case { { u"spam"_s }, u"   "_s, { u"spam"_s } },
            Case { {}, u"  реклама "_s, { u"реклама"_s } },
            Case { { u"a"_s }, u"regex:^b"_s, { u"a"_s, u"regex:^b"_s } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.word.toStdString());
            EXPECT_EQ(addFilterWord(c.words, c.word), c.result);
        }
    }

} // namespace
} // namespace korvane
