#include "features/chat/chat_search_model.h"

#include "app/chat_providers.h"
#include "app/provider_container.h"

#include "chat_model_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::ownNum;
    using test::resultOf;
    using test::waitUntil;

    class ChatSearchModelTest : public test::ChatModelFixture {
    protected:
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
        store({ { 1, 7, ownNum, {}, false, true, u"Рыбалка завтра"_s },
            { 2, 7, ownNum, {}, false, true, u"погода"_s },
            { 3, 7, ownNum, {}, false, true, u"рыбалка и ПОГОДА"_s },
            { 4, ownNum, 7, {}, true, true, u"погода хорошая"_s },
            { 5, 8, ownNum, {}, false, true, u"погода у восьмого"_s } });
        ChatSearchModel model(*container, u"dm:7"_s);
        EXPECT_EQ(model.hint(), u"Введите хотя бы 2 символа"_s);
        model.setQuery(u"  р  "_s);
        EXPECT_FALSE(model.isBusy());
        EXPECT_EQ(model.hint(), u"Введите хотя бы 2 символа"_s);

        QStringList shown;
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
        EXPECT_EQ(shown, QStringList { u"погода"_s });
        EXPECT_EQ(packets(*model.results()), (QList<qint64> { 4, 3, 2 }));
        EXPECT_TRUE(model.hint().isEmpty());
        // Received at 15:00 Moscow time, a year before the virtual clock's "now".
        const auto line = [&](int row) {
            return model.results()->index(row).data(ChatMessageModel::MetaTextRole).toString();
        };
        EXPECT_EQ(line(0), u"Вы · 1 мая 2025, 15:00"_s);
        EXPECT_EQ(line(1), u"!00000007 · 1 мая 2025, 15:00"_s);
        // A node row names the author as soon as it is stored.
        resultOf(database()->database().insert(NodesTable(),
            NodesCompanion::insert({ .num = 7, .longName = u"Иван"_s, .onRadio = true })));
        EXPECT_TRUE(waitUntil([&] { return line(1) == u"Иван · 1 мая 2025, 15:00"_s; }))
            << line(1).toStdString();
        // Trailing blanks make no new search.
        model.setQuery(u"погода"_s);
        EXPECT_FALSE(model.isBusy());

        model.setQuery(u"снег"_s);
        ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }));
        EXPECT_EQ(model.hint(), u"Ничего не найдено"_s);
        EXPECT_EQ(model.results()->rowCount(), 0);

        model.setQuery(u"рыбалка"_s);
        ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }));
        ASSERT_EQ(packets(*model.results()), (QList<qint64> { 3, 1 }));
        ASSERT_TRUE(test::runTask(model.openTask(model.results()->rows().last().id())).finished);
        EXPECT_EQ(container->read(chatJumpProvider(u"dm:7"_s)), std::optional<qint64>(1));
        EXPECT_TRUE(model.errorText().isEmpty());

        model.clear();
        EXPECT_EQ(model.results()->rowCount(), 0);
        EXPECT_EQ(model.hint(), u"Введите хотя бы 2 символа"_s);
    }

} // namespace
} // namespace korvane
