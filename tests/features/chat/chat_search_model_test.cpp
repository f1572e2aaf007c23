/*
 * Checks the message search of a single chat against a real database: which messages a query
 * finds, in what order, and what the model reports when there is nothing to show. Each test
 * prepares the fixture, stores messages, builds a ChatSearchModel for the chat "dm:7" and sets
 * queries on it. A search runs asynchronously, so results, hint and error are read only once
 * isBusy has dropped. setQuery must therefore turn busy before it returns, or the waits would pass
 * on the previous query's state.
 */
#include "features/chat/chat_search_model.h"

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/radio/journal.h"

#include "chat_model_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::ownNum;
    using test::resultOf;
    using test::waitUntil;

    class ChatSearchModelTest : public test::ChatModelFixture {
    protected:
        // Reduces the rows to packet ids in model order, so comparing with a list checks the order
        // as well as the matches.
        static QList<qint64> packets(const ChatMessageModel& model)
        {
            QList<qint64> ids;
            for (const Message& message : model.rows())
                ids << message.packetId();
            return ids;
        }
    };

    TEST_F(ChatSearchModelTest, ShowsTheNewestQueryOnlyAndOpensAFoundMessage)
    {
        prepare();
        // Message 5 belongs to the chat with node 8 and must not turn up. The capitals in messages
        // 1 and 3 make the searches below depend on ignoring case in Cyrillic.
        store({ { 1, 7, ownNum, {}, false, true, u"Рыбалка завтра"_s },
            { 2, 7, ownNum, {}, false, true, u"погода"_s },
            { 3, 7, ownNum, {}, false, true, u"рыбалка и ПОГОДА"_s },
            { 4, ownNum, 7, {}, true, true, u"погода хорошая"_s },
            { 5, 8, ownNum, {}, false, true, u"погода у восьмого"_s } });
        ChatSearchModel model(*container, u"dm:7"_s);
        EXPECT_EQ(model.hint(), u"Введите хотя бы 2 символа"_s);
        // Trimmed, this is one character, below the minimum of two, so no search starts and the
        // hint stays.
        model.setQuery(u"  р  "_s);
        EXPECT_FALSE(model.isBusy());
        EXPECT_EQ(model.hint(), u"Введите хотя бы 2 символа"_s);

        QStringList shown;
        // Notes the result's query at each change that leaves the model idle, so a result of the
        // overtaken search would be caught even if it were replaced at once.
        QObject::connect(&model, &ChatSearchModel::stateChanged, &model, [&] {
            if (!model.isBusy())
                shown << model.resultQuery();
        });
        // Both searches wait for the database; the first one's result must never show.
        const std::shared_ptr<QSemaphore> gate = holdDatabase();
        model.setQuery(u"рыбалка"_s);
        EXPECT_TRUE(model.isBusy());
        model.setQuery(u" погода "_s);
        gate->release();
        ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }));
        // Exactly one entry, and trimmed: the model neither went idle in between nor published the
        // first query.
        EXPECT_EQ(shown, QStringList { u"погода"_s });
        // Newest first, with sent and received messages mixed. Message 1 lacks the word.
        EXPECT_EQ(packets(*model.results()), (QList<qint64> { 4, 3, 2 }));
        EXPECT_TRUE(model.hint().isEmpty());
        // Received at 15:00 Moscow time, a year before the virtual clock's "now".
        const auto line = [&](int row) {
            // Reads the model anew on each call, which lets the wait below see the name change
            // without a new search.
            return model.results()->index(row).data(ChatMessageModel::MetaTextRole).toString();
        };
        EXPECT_EQ(line(0), u"Вы · 1 мая 2025, 15:00"_s);
        // Without a stored name the author is shown as the node number in eight hex digits.
        EXPECT_EQ(line(1), u"!00000007 · 1 мая 2025, 15:00"_s);
        // A node row names the author as soon as it is stored.
        resultOf(database()->database().insert(NodesTable(),
            NodesCompanion::insert({ .num = 7, .longName = u"Иван"_s, .onRadio = true })));
        EXPECT_TRUE(waitUntil([&] { return line(1) == u"Иван · 1 мая 2025, 15:00"_s; }))
            << line(1).toStdString();
        // Trailing blanks make no new search.
        model.setQuery(u"погода"_s);
        // The query in force is already "погода" after trimming.
        EXPECT_FALSE(model.isBusy());

        model.setQuery(u"снег"_s);
        ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }));
        // An empty result has its own hint, distinct from the one for a query that is too short.
        EXPECT_EQ(model.hint(), u"Ничего не найдено"_s);
        EXPECT_EQ(model.results()->rowCount(), 0);

        model.setQuery(u"рыбалка"_s);
        ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }));
        ASSERT_EQ(packets(*model.results()), (QList<qint64> { 3, 1 }));
        // The last row is the oldest match, message 1, and opening it must leave 1 in this chat's
        // jump provider.
        ASSERT_TRUE(test::runTask(model.openTask(model.results()->rows().last().id())).finished);
        EXPECT_EQ(container->read(chatJumpProvider(u"dm:7"_s)), std::optional<qint64>(1));
        EXPECT_TRUE(model.errorText().isEmpty());

        model.clear();
        // Checked without a wait: clear empties the results at once.
        EXPECT_EQ(model.results()->rowCount(), 0);
        EXPECT_EQ(model.hint(), u"Введите хотя бы 2 символа"_s);
    }

    // Query text is matched as text: SQL wildcards, quotes and long input find exactly the bodies
    // that hold them, and bodies with markup come back as they were stored.
    TEST_F(ChatSearchModelTest, MatchesHostileQueriesLiterally)
    {
        prepare();
        const QString longQuery = QString(u'ж').repeated(10 * 1024);
        // Several bodies are decoys: 6 would match "a%b" if the percent sign were a wildcard, and
        // 3 holds a single quote that "''" must not find.
        store({ { 1, 7, ownNum, {}, false, true, u"скидка 100% сегодня"_s },
            { 2, 7, ownNum, {}, false, true, u"имя_файла.txt"_s },
            { 3, 7, ownNum, {}, false, true, u"it's fine"_s },
            { 4, 7, ownNum, {}, false, true, u"он сказал \"да\""_s },
            { 5, 7, ownNum, {}, false, true, u"a%b и ещё"_s },
            { 6, 7, ownNum, {}, false, true, u"ab без знака"_s },
            { 7, 7, ownNum, {}, false, true, u"<b>жирный</b> <img src=x onerror=1>"_s },
            { 8, 7, ownNum, {}, false, true, longQuery + u" конец"_s } });
        struct HostileQueryCase {
            QString query;
            QList<qint64> packets;
        };
        // An empty list means no match. As wildcards "%%" and "__" would find all eight bodies; as
        // text they find none.
        const HostileQueryCase cases[] = {
            { u"%%"_s, {} },
            { u"0%"_s, { 1 } },
            { u"я_ф"_s, { 2 } },
            { u"__"_s, {} },
            { u"t's"_s, { 3 } },
            { u"''"_s, {} },
            { u"\"да"_s, { 4 } },
            { u"a%b"_s, { 5 } },
            { u"<b>жирный</b>"_s, { 7 } },
            { u"onerror=1>"_s, { 7 } },
            { longQuery, { 8 } },
        };
        ChatSearchModel model(*container, u"dm:7"_s);
        for (const HostileQueryCase& c : cases) {
            // Cut to 20 characters, as the last query is 10240 long.
            SCOPED_TRACE(c.query.left(20).toStdString());
            model.setQuery(c.query);
            ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }));
            EXPECT_TRUE(model.errorText().isEmpty()) << model.errorText().toStdString();
            EXPECT_EQ(packets(*model.results()), c.packets);
            if (c.packets == QList<qint64> { 7 })
                EXPECT_EQ(model.results()->rows().first().body(),
                    u"<b>жирный</b> <img src=x onerror=1>"_s);
        }
    }

    // A failed search says why instead of spinning, and is journalled; the next query that works
    // replaces the error with its results.
    TEST_F(ChatSearchModelTest, AFailedSearchShowsAndJournalsItsError)
    {
        prepare();
        store({ { 1, 7, ownNum, {}, false, true, u"погода"_s } });
        ChatSearchModel model(*container, u"dm:7"_s);
        // With the table renamed the search's statement fails, while the stored row is kept for
        // the second half.
        resultOf(database()->database().execute(
            u"ALTER TABLE \"messages\" RENAME TO \"messages_away\""_s));
        model.setQuery(u"погода"_s);
        // Busy has to end on failure too, otherwise this wait runs out.
        ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }));
        // Only the prefix is fixed; what follows it is left open.
        EXPECT_TRUE(model.errorText().startsWith(u"Поиск не удался: "_s))
            << model.errorText().toStdString();
        // The error stands alone, without a hint beside it.
        EXPECT_TRUE(model.hint().isEmpty());
        EXPECT_EQ(model.results()->rowCount(), 0);
        const QList<JournalLine> lines = container->read(journalProvider)->lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const JournalLine& line) {
            // The journal must hold the very text the user sees, filed as an error.
            return line.kind() == JournalKind::error && line.text() == model.errorText();
        }));

        resultOf(database()->database().execute(
            u"ALTER TABLE \"messages_away\" RENAME TO \"messages\""_s));
        // Differs from the failed query, so it is a new search in any case, and as a part of
        // "погода" it still finds message 1.
        model.setQuery(u"погод"_s);
        ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }));
        EXPECT_TRUE(model.errorText().isEmpty());
        EXPECT_EQ(packets(*model.results()), QList<qint64> { 1 });
    }

} // namespace
} // namespace korvane
