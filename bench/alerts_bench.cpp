// Message alerts: what the rules cost one received channel message (the mention test compiles a
// pattern from the own short name each time), and how long the watcher takes to examine a burst
// of stored messages end to end, in batches of 50, on a node database file with a few thousand
// older messages, 50 nodes and 8 channels.

#include "bench_wait.h"
#include "data/database/app_database.h"
#include "data/mesh/alert_watcher.h"
#include "data/mesh/message_alerts.h"

#include "meshtastic/channel.pb.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

constexpr quint32 ownNum = 0x1234abcd;
// Equals 0xFFFFFFFF, the mesh broadcast address, so a message sent to it counts as channel
// traffic; signed 64-bit as the other node numbers stored here.
constexpr qint64 everyone = 4294967295;

using bench::awaitFuture;
using bench::runUntil;

// Names AB, the own short name in both benchmarks, close to its end, so a search from the left
// passes over almost the entire text before it finds the name.
const QString longBody = u"Встреча в субботу в 10:00 у старой станции, берите рации и запасные "
                         u"аккумуляторы. Кто будет — отметьтесь тут, AB, чтобы знать."_s;

void BM_ClassifyChannelMessage(benchmark::State& state)
{
    // Message and context are built once outside the loop, so the figure covers classification
    // alone.
    const Message message(Message::Fields {
        .id = 1, .fromNum = 7, .toNum = everyone, .channelKey = u"fun"_s, .body = longBody });
    const AlertContext context { .ownNodeNum = ownNum, .ownShortName = u"AB"_s };
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageAlerts::classify(message, context));
}
BENCHMARK(BM_ClassifyChannelMessage);

// Member order matters: destruction runs backwards, so the node database goes before the
// application database it was opened from, and the folder goes last.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> app;
    std::unique_ptr<AppDatabase> db;
    // Messages stored so far. Packet ids continue from it, so they stay unique across calls: after
    // the first 5000 the next burst starts at 5001.
    qint64 packet = 0;

    Fixture()
    {
        app = AppDatabase::openApp(dir.path());
        db = AppDatabase::forNode(ownNum, *app);
        awaitFuture(db->database().transaction([](Connection& connection) {
            for (qint64 num = 1; num <= 50; ++num) {
                connection.insert(NodesTable(),
                    NodesCompanion::insert({ .num = num,
                        .longName = u"Нода %1"_s.arg(num),
                        .shortName = u"N%1"_s.arg(num) }));
            }
            // The own number lies far outside 1 to 50, so this row cannot collide with the
            // neighbours above.
            connection.insert(NodesTable(),
                NodesCompanion::insert(
                    { .num = qint64(ownNum), .longName = u"Base"_s, .shortName = u"AB"_s }));
            return 0;
        }));
        // The names must match the channel keys that insert() writes.
        for (int index = 0; index < 8; ++index) {
            meshtastic::Channel channel;
            channel.set_index(index);
            channel.mutable_settings()->set_name(u"канал%1"_s.arg(index).toStdString());
            awaitFuture(db->upsertChannel(channel));
        }
        insert(5000);
    }

    // Stores `count` messages from the 50 nodes in one transaction: channel texts, every tenth
    // a direct message; the last row id.
    qint64 insert(int count)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const qint64 first = packet;
        packet += count;
        // Captures by value: `first` was read before `packet` moved on, so the ids start at first
        // + 1.
        return awaitFuture(db->database().transaction([first, count, now](Connection& c) {
            qint64 last = 0;
            for (int i = 0; i < count; ++i) {
                // Senders cycle through 1 to 50 and are never the own node: first + i = 5049 gives
                // 50, 5050 gives 1 again.
                const qint64 from = 1 + (first + i) % 50;
                // Counted from the start of the call, not from `first`, so a burst of 120 always
                // holds 12 direct messages.
                const bool direct = i % 10 == 0;
                const qint64 channel = (first + i) % 8;
                last = c.insert(MessagesTable(),
                    MessagesCompanion::insert(first + i + 1, from, direct ? ownNum : everyone,
                        longBody, now,
                        { .channel = channel, .channelKey = u"канал%1"_s.arg(channel) }));
            }
            return last;
        }));
    }
};

void BM_DrainBurst(benchmark::State& state)
{
    Fixture fixture;
    int alerts = 0;
    // Declared after the fixture and the counter, because it refers to both and must be destroyed
    // before them.
    AlertWatcher watcher(
        *fixture.db, [] { return std::optional<quint32>(ownNum); }, [] { return AlertSettings(); },
        [](const QString&) { return false; }, [&alerts](const MessageAlert&) { ++alerts; },
        [](const QString&, const QString&) { return false; });
    QCoro::Task<void> starting = watcher.start();
    runUntil([&] { return starting.isReady(); });
    // Work begun by the start has to end here, or the first iteration would be charged for it.
    runUntil([&] { return !watcher.isDraining(); });
    const int burst = int(state.range(0));
    for (auto _ : state) {
        const qint64 last = fixture.insert(burst);
        // Both conditions are needed: the watcher may still be idle before it notices the new
        // rows, and may still be draining once it has reached the last one. The insert above is
        // timed too.
        runUntil([&] { return watcher.lastSeenId() >= last && !watcher.isDraining(); });
    }
    // A total over all iterations, not a figure per burst.
    state.counters["alerts"] = double(alerts);
    state.SetItemsProcessed(state.iterations() * burst);
}
// 120 is no multiple of the batch size of 50, so a burst takes two full batches and a partial one
// of 20.
BENCHMARK(BM_DrainBurst)->Arg(120)->Unit(benchmark::kMillisecond);

} // namespace
