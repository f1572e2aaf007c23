// The chat screens' view models over a real node database in a temporary folder, measured on
// the UI thread's part of an update:
// - one message arrives in a full feed of 500 rows with the word filter on (50 words, 5 of them
//   regular expressions) and 20 ignored nodes: the two passes, the marks and the keyed update of
//   the shown list (aim: under 5 ms);
// - one chat's unread count changes in a list of 60 chats: the rows rebuilt and diffed, with the
//   total of the tab badge (aim: under 2 ms).
// The feed and the counts are handed in through their providers, so the database's own time is
// left out. Run it in a Release build with TZ unset.

#include "app/chat_providers.h"
#include "bench_container.h"
#include "bench_filter_words.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "features/chat/chat_feed_model.h"
#include "features/chat/chat_list_model.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

constexpr qint64 broadcast = 0xFFFFFFFF;
constexpr qint64 ownNum = 1000;

using bench::runUntil;

// Rows `newest` down to `newest - count + 1`, newest first, from 40 senders (20 of them
// ignored), a few of them caught by the filter, every ninth the user's own.
QList<Message> feed(qint64 newest, int count)
{
    const QStringList bodies = {
        u"Всем привет! Кто слышит меня на LongFast? Антенна на крыше, 5 км до города."_s,
        u"Принял, сигнал хороший, SNR 7.5. Завтра попробую с холма."_s,
        u"ok"_s,
        u"Купи скидку на всё, только сегодня акция!!!"_s,
        u"Встреча в субботу в 10:00 у старой станции, берите рации и запасные аккумуляторы."_s,
    };
    QList<Message> rows;
    rows.reserve(count);
    for (qint64 id = newest; id > newest - count; --id) {
        rows << Message({ .id = id,
            .packetId = 5000 + id,
            .fromNum = id % 9 == 0 ? ownNum : 2000 + id % 40,
            .toNum = broadcast,
            .channelKey = u"longfast"_s,
            .body = bodies[id % bodies.size()],
            .rxTime = QDateTime::fromSecsSinceEpoch(1'741'600'000 + id * 60, Qt::UTC),
            .isOutgoing = id % 9 == 0,
            .heardOnRadio = true });
    }
    return rows;
}

// 40 senders, 20 of them ignored, and the filter on: fixed inputs of the feed's passes.
void screenInputs(ProviderContainer& container)
{
    QList<Node> nodes;
    for (qint64 num = 2000; num < 2040; ++num)
        nodes << Node({ .num = num,
            .longName = u"Нода %1"_s.arg(num),
            .shortName = u"N%1"_s.arg(num % 100),
            .isIgnored = num < 2020 });
    container.overrideValue(nodeNamesProvider, AsyncValue<QList<Node>>::data(nodes));
    container.overrideValue(
        messageFilterProvider, MessageFilter({ .enabled = true, .words = bench::filterWords() }));
}

struct Screens : bench::BenchContainer {
    Screens()
        : BenchContainer(screenInputs)
    {
    }

    AppDatabase& db() { return *container.read(databaseProvider); }

    // `count` received messages from `from` to `to` under `key`.
    void store(int count, qint64 from, qint64 to, const QString& key)
    {
        static qint64 nextId = 1;
        Batch batch;
        for (int i = 0; i < count; ++i, ++nextId)
            batch.insert(MessagesTable(),
                MessagesCompanion::insert(nextId, from, to, u"привет"_s,
                    QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC).addSecs(nextId),
                    { .channelKey = key, .heardOnRadio = true }));
        bench::awaitFuture(db().database().batch(std::move(batch)));
    }
};

void BM_FeedMessageArrives(benchmark::State& state)
{
    Screens screens;
    const QString chatId = u"longfast"_s;
    raiseFeedLimit(screens.container, chatId, 500);
    ChatFeedModel model(screens.container, chatId);
    runUntil([&] { return model.isReady(); });
    const QList<Message> before = feed(10'000, 500);
    const QList<Message> after = feed(10'001, 500);
    screens.container.set(feedPageProvider(chatId), screens.feedPage(chatId, before));
    bool flip = false;
    for (auto _ : state) {
        screens.container.set(
            feedPageProvider(chatId), screens.feedPage(chatId, flip ? before : after));
        flip = !flip;
    }
    state.counters["shown"] = model.messages()->rowCount();
    state.counters["filtered"] = model.filteredCount();
}
BENCHMARK(BM_FeedMessageArrives)->Unit(benchmark::kMicrosecond);

void BM_ListUnreadChanges(benchmark::State& state)
{
    Screens screens;
    for (int c = 0; c < 30; ++c)
        screens.store(3, 5, broadcast, u"канал%1"_s.arg(c));
    for (int c = 0; c < 30; ++c)
        screens.store(3, 2000 + c, ownNum, {});
    ChatListModel model(screens.container);
    runUntil([&] {
        return model.channels()->rowCount() == 30 && model.conversations()->rowCount() == 30
            && model.totalUnread() == 180;
    });
    const QString chatId = u"dm:2007"_s;
    qint64 count = 0;
    for (auto _ : state) {
        count = (count + 1) % 150;
        screens.container.set(unreadCountProvider(chatId), AsyncValue<qint64>::data(count));
    }
    state.counters["chats"] = model.channels()->rowCount() + model.conversations()->rowCount();
}
BENCHMARK(BM_ListUnreadChanges)->Unit(benchmark::kMicrosecond);

} // namespace
