// What a chat feed's list model costs per update: the keyed diff of the rows the feed query
// returns against the rows shown, for the updates a feed sees (a new message, an older page, a
// search result replacing another).

#include "features/chat/chat_message_model.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    Message message(qint64 id)
    {
        return Message({ .id = id,
            .packetId = 1000 + id,
            .fromNum = 7,
            .toNum = 0xFFFFFFFF,
            .channelKey = u"longfast"_s,
            .body = u"сообщение номер "_s + QString::number(id),
            .rxTime = QDateTime::fromSecsSinceEpoch(1'700'000'000 + id, Qt::UTC) });
    }

    // Rows `newest` down to `newest - count + 1`, newest first.
    QList<Message> feed(qint64 newest, qsizetype count)
    {
        QList<Message> rows;
        rows.reserve(count);
        for (qint64 id = newest; id > newest - count; --id)
            rows << message(id);
        return rows;
    }

    // A message arrives at the top of a full feed and the oldest leaves it; alternates with the
    // previous state so every iteration is one such update.
    void BM_NewestArrives(benchmark::State& state)
    {
        const qsizetype limit = state.range(0);
        const QList<Message> before = feed(limit, limit);
        const QList<Message> after = feed(limit + 1, limit);
        ChatMessageModel model;
        model.setRows(before);
        bool flip = false;
        for (auto _ : state) {
            model.setRows(flip ? before : after);
            flip = !flip;
        }
    }
    BENCHMARK(BM_NewestArrives)->Arg(100)->Arg(531)->Arg(5000)->Unit(benchmark::kMicrosecond);

    // One more page of 100 older messages below the feed (and back).
    void BM_OlderPageLoads(benchmark::State& state)
    {
        const qsizetype shown = state.range(0);
        const QList<Message> before = feed(10'000, shown);
        const QList<Message> after = feed(10'000, shown + 100);
        ChatMessageModel model;
        model.setRows(before);
        bool flip = false;
        for (auto _ : state) {
            model.setRows(flip ? before : after);
            flip = !flip;
        }
    }
    BENCHMARK(BM_OlderPageLoads)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

    // A search result of 2,500 rows replaced by another one with none in common.
    void BM_SearchResultReplaced(benchmark::State& state)
    {
        const QList<Message> first = feed(5'000, 2'500);
        const QList<Message> second = feed(2'500, 2'500);
        ChatMessageModel model;
        model.setRows(first);
        bool flip = false;
        for (auto _ : state) {
            model.setRows(flip ? first : second);
            flip = !flip;
        }
    }
    BENCHMARK(BM_SearchResultReplaced)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvane
