/*
 * Checks the chat search: a query is split into lower-case words, and a message is found when its
 * text holds every one of them, in any order and ignoring case. Results keep the order of the
 * input list.
 */
#include "data/mesh/chat_search.h"

#include "message_rows.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(ChatSearch, Words)
    {
        EXPECT_EQ(ChatSearch::words(u"  Привет \t МИР\nok  "_s),
            (QStringList { u"привет"_s, u"мир"_s, u"ok"_s }));
        // The no-break space counts as a separator too, so nothing is left here.
        EXPECT_EQ(ChatSearch::words(u" \u00A0 "_s), QStringList());
        EXPECT_EQ(ChatSearch::words(u""_s), QStringList());
    }

    TEST(ChatSearch, FindsMessagesHoldingEveryWord)
    {
        const QDateTime t = test::utc(u"2025-03-10T12:00:00Z"_s);
        const QList<Message> messages = {
            test::received(4, 7, u"Привет, МИР!"_s, t),
            test::sent(3, u"мирный привет"_s, t),
            test::received(2, 7, u"привет"_s, t),
            test::received(1, 8, u"Мир"_s, t),
        };
        struct Case {
            QString query;
            QList<qint64> found;
        };
        // Words match as substrings, so "ир" finds both "Мир" and "мирный". Punctuation stays part
        // of a word: "привет," finds only message 4, which has the comma. A blank query finds
        // nothing rather than everything.
        const std::array cases = {
            Case { u"мир привет"_s, { 4, 3 } },
            Case { u"ПРИВЕТ"_s, { 4, 3, 2 } },
            Case { u"ир"_s, { 4, 3, 1 } },
            Case { u"привет, "_s, { 4 } },
            Case { u"пока"_s, {} },
            Case { u"   "_s, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.query.toStdString());
            QList<qint64> found;
            for (const Message& message : ChatSearch::filter(messages, c.query))
                found.append(message.id());
            EXPECT_EQ(found, c.found);
        }
    }

} // namespace
} // namespace korvane
