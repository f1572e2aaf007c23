// The chat providers over a real node database in a temporary folder: how long the total unread
// count over 50 chats takes to settle after one received message is stored, and a search over
// the newest 5,000 messages of a chat. Run it in a Release build with TZ unset.

#include "app/chat_providers.h"
#include "bench_container.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"

#include <QCoroFuture>

#include <benchmark/benchmark.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

constexpr qint64 broadcast = 0xFFFFFFFF;
constexpr qint64 ownNum = 1000;

using bench::runUntil;

struct Chats : bench::BenchContainer {
    qint64 nextId = 1;

    AppDatabase& db() { return *container.read(databaseProvider); }

    // `count` received messages from `from` to `to` under `key`.
    void store(int count, qint64 from, qint64 to, const QString& key, const QString& body)
    {
        Batch batch;
        for (int i = 0; i < count; ++i, ++nextId)
            batch.insert(MessagesTable(),
                MessagesCompanion::insert(nextId, from, to, body,
                    QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC).addSecs(nextId),
                    { .channelKey = key, .heardOnRadio = true }));
        bench::awaitFuture(db().database().batch(std::move(batch)));
    }
};

void BM_TotalUnreadAfterOneMessage(benchmark::State& state)
{
    Chats chats;
    for (int c = 0; c < 25; ++c)
        chats.store(20, 5, broadcast, u"канал%1"_s.arg(c), u"привет"_s);
    for (int c = 0; c < 25; ++c)
        chats.store(20, 100 + c, ownNum, {}, u"привет"_s);
    qint64 total = 0;
    ProviderSubscription keep = chats.container.listen(
        totalUnreadProvider, [&](const qint64& value) { total = value; }, true);
    runUntil([&] { return total == 1000; });
    for (auto _ : state) {
        const qint64 wanted = total + 1;
        chats.store(1, 110, ownNum, {}, u"ещё"_s);
        runUntil([&] { return total == wanted; });
    }
}
BENCHMARK(BM_TotalUnreadAfterOneMessage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchFiveThousand(benchmark::State& state)
{
    Chats chats;
    chats.store(5000, 7, ownNum, {}, u"Рыбалка на озере завтра утром, кто с нами?"_s);
    for (auto _ : state) {
        QList<Message> found;
        bool done = false;
        [](ProviderContainer& c, QList<Message>& out, bool& finished) -> QCoro::Task<void> {
            QCoro::Task<QList<Message>> searching = searchFeed(c, u"dm:7"_s, u"озере утром"_s);
            out = co_await std::move(searching);
            finished = true;
        }(chats.container, found, done);
        runUntil([&] { return done; });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SearchFiveThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
