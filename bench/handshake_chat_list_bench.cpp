// The configuration handshake of a radio with a large node database through the application's own
// wiring (session, ordered handler, packet router, node database), against the fake radio on a
// thread of its own, with the chat list page's model listening ("chat_list" 1) or no screen open
// (0). The time runs from connect() to every node record stored. "home" is the data folder the
// run starts in:
// - 0: a new one; the handshake switches from the empty start database to the radio's own;
// - 1: that of a user who has used this radio before, whose database is the one in use at start:
//   it holds the node rows of the last handshake and a chat history (10,000 texts on the primary
//   channel, 100 of them after the read mark, and 200 direct conversations of ten messages, half
//   received and unread);
// - 2: the same, but another radio was used last, so the handshake switches to that database.
// Counters:
// - "ready_ms": connect() to the session's ready state;
// - the processor time of single threads, from connect() until the live queries that the writes
//   woke have run (their last, coalesced run included): "ui_cpu_ms" the UI thread,
//   "app_db_cpu_ms" the application database's worker, "start_db_cpu_ms" the worker of the node
//   database in use at start, "radio_db_cpu_ms" that of the radio's own node database when the
//   handshake switched to it (0 without a switch), "node_db_cpu_ms" both, "db_cpu_ms" every
//   database worker together;
// - "process_cpu_ms": every thread of the process over the same span, the fake radio's included.
// Run it in a Release build as a user's machine runs; report the medians and the machine's load.

#include "app/radio_handler.h"
#include "app/settings_access.h"
#include "bench_app_run.h"
#include "bench_handshake.h"
#include "bench_memory_keys.h"
#include "bench_process.h"
#include "bench_radio_thread.h"
#include "bench_thread_cpu.h"
#include "bench_wait.h"
#include "data/database/batch.h"
#include "data/database/live_query_handle.h"
#include "data/database/messages_table.h"
#include "data/nodedb/node_dbs.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using bench::AppRun;
    using bench::awaitFuture;
    using bench::RadioThread;
    using bench::runUntil;
    using bench::ThreadCpu;

    constexpr quint32 ownNum = 0x1234abcd;
    constexpr quint32 otherRadio = 0x0badcafe;
    constexpr quint32 firstNeighbour = 0x10000001;
    constexpr int channelTexts = 10000;
    constexpr int unreadTexts = 100;
    constexpr int conversations = 200;
    constexpr int messagesPerConversation = 10;

    enum class Home { fresh, sameRadio, otherRadioLast };

    // The chat history of the radio's node database: texts on the primary channel from the
    // neighbours in turn, 30 s apart up to a minute ago, and the direct conversations, each with
    // a neighbour spread over the node list, alternating received and sent.
    Batch chatHistory(int nodes, const QDateTime& now)
    {
        Batch batch;
        qint64 packetId = 7000;
        for (int i = 0; i < channelTexts; ++i) {
            batch.insert(MessagesTable(),
                MessagesCompanion::insert(++packetId, firstNeighbour + quint32(i % (nodes - 1)),
                    0xFFFFFFFF, u"Сообщение %1"_s.arg(i + 1),
                    now.addSecs(-60 - 30 * qint64(channelTexts - 1 - i)),
                    { .channel = qint64(0), .channelKey = u"longfast"_s, .heardOnRadio = true }));
        }
        const int spread = (nodes - 1) / conversations;
        for (int c = 0; c < conversations; ++c) {
            const qint64 peer = firstNeighbour + quint32(c * spread);
            for (int i = 0; i < messagesPerConversation; ++i) {
                const bool sent = i % 2 == 1;
                batch.insert(MessagesTable(),
                    MessagesCompanion::insert(++packetId, sent ? ownNum : peer,
                        sent ? peer : ownNum, u"Личное %1"_s.arg(i + 1),
                        now.addSecs(-3600 * qint64(conversations - c) + 60 * i),
                        { .isOutgoing = sent, .heardOnRadio = true }));
            }
        }
        return batch;
    }

    // Fills the data folder of a user who has used the radio before (see the file's comment).
    void prepareHome(const QString& dataDir, int nodes, Home home)
    {
        const std::unique_ptr<AppDatabase> app = AppDatabase::openApp(dataDir);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        {
            const std::unique_ptr<AppDatabase> node = AppDatabase::forNode(ownNum, *app);
            bench::MemoryKeys keys;
            test::FakeNode radioNode = test::FakeNode::standard(ownNum);
            radioNode.addNeighbours(nodes - 1);
            const QString failure = bench::routeInBatches(
                *node, keys, bench::handshakeMessages(radioNode), RadioHandler::batchLimit);
            if (!failure.isEmpty())
                qFatal("The home's node rows were not stored: %s", qPrintable(failure));
            awaitFuture(node->database().batch(chatHistory(nodes, now)));
            awaitFuture(node->close());
        }
        const QList<quint32> used = home == Home::sameRadio ? QList<quint32> { ownNum }
                                                            : QList<quint32> { otherRadio, ownNum };
        awaitFuture(NodeDbs::updateList(*app, [used](const QList<quint32>&) {
            return NodeDbs::ListChange { used, {} };
        }));
        const QDateTime mark = now.addSecs(-60 - 30 * qint64(unreadTexts) - 15);
        awaitFuture(
            app->setSetting(readSettingKey(u"longfast"_s), mark.toString(Qt::ISODateWithMs)));
        awaitFuture(app->close());
    }

    // Runs the event loop for `span`.
    void idleFor(std::chrono::milliseconds span)
    {
        const QDeadlineTimer deadline(span);
        runUntil([&] { return deadline.hasExpired(); });
    }

    void BM_HandshakeWithChatList(benchmark::State& state)
    {
        const auto nodes = int(state.range(0));
        const bool chatList = state.range(1) == 1;
        const auto home = Home(state.range(2));
        RadioThread radio(ownNum, nodes - 1);
        const ThreadCpu ui = ThreadCpu::current();
        double ready = 0;
        double uiCpu = 0;
        double appDbCpu = 0;
        double startDbCpu = 0;
        double radioDbCpu = 0;
        double processCpu = 0;
        for (auto _ : state) {
            auto app = std::make_unique<AppRun>(
                bench::OpenViews { .chatList = chatList }, [&](const QString& dataDir) {
                    if (home != Home::fresh)
                        prepareHome(dataDir, nodes, home);
                });
            ProviderContainer& container = app->container();
            // The page has shown its list before the radio connects, as when it was open.
            if (app->chatList)
                runUntil([&] { return !app->chatList->isLoading(); });
            const std::shared_ptr<AppDatabase> appDb = container.read(appDatabaseProvider);
            const std::shared_ptr<AppDatabase> firstDb = container.read(databaseProvider);
            const ThreadCpu appThread = ThreadCpu::of(appDb->database());
            const ThreadCpu firstThread = ThreadCpu::of(firstDb->database());
            const std::shared_ptr<RadioSession> session = app->session();
            // What the start woke has run.
            idleFor(std::chrono::milliseconds(3 * LiveQueryHandle::coalesceIntervalMs));
            const double uiBefore = ui.ms();
            const double appBefore = appThread.ms();
            const double firstBefore = firstThread.ms();
            const double processBefore = bench::processCpuMs();
            QElapsedTimer clock;

            clock.start();
            app->connect(radio);
            runUntil([&] { return session->state() == RadioState::ready; });
            const double readyMs = double(clock.nsecsElapsed()) / 1e6;
            runUntil([&] { return app->settled(); });
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);

            // The runs that the last writes scheduled start within this span.
            idleFor(std::chrono::milliseconds(3 * LiveQueryHandle::coalesceIntervalMs));
            const std::shared_ptr<AppDatabase> radioDb = container.read(databaseProvider);
            const ThreadCpu radioThread = ThreadCpu::of(radioDb->database());
            uiCpu += ui.ms() - uiBefore;
            appDbCpu += appThread.ms() - appBefore;
            // A replaced database is retired, not yet closed: its thread still runs.
            startDbCpu += firstThread.ms() - firstBefore;
            if (!radioThread.sameThread(firstThread))
                radioDbCpu += radioThread.ms();
            processCpu += bench::processCpuMs() - processBefore;
            ready += readyMs;

            if ((radioDb == firstDb) != (home == Home::sameRadio))
                state.SkipWithError("the handshake ended on another node database than expected");
            if (app->rows(u"nodes"_s) != nodes)
                state.SkipWithError("node rows missing");
            if (app->handler().failures() > 0)
                state.SkipWithError("a message failed");
            app.reset();
            radio.onThread([] {});
        }
        const auto perRun = benchmark::Counter::kAvgIterations;
        state.counters["ready_ms"] = benchmark::Counter(ready, perRun);
        state.counters["ui_cpu_ms"] = benchmark::Counter(uiCpu, perRun);
        state.counters["app_db_cpu_ms"] = benchmark::Counter(appDbCpu, perRun);
        state.counters["start_db_cpu_ms"] = benchmark::Counter(startDbCpu, perRun);
        state.counters["radio_db_cpu_ms"] = benchmark::Counter(radioDbCpu, perRun);
        state.counters["node_db_cpu_ms"] = benchmark::Counter(startDbCpu + radioDbCpu, perRun);
        state.counters["db_cpu_ms"]
            = benchmark::Counter(appDbCpu + startDbCpu + radioDbCpu, perRun);
        state.counters["process_cpu_ms"] = benchmark::Counter(processCpu, perRun);
        state.SetItemsProcessed(state.iterations() * nodes);
    }
    BENCHMARK(BM_HandshakeWithChatList)
        ->ArgNames({ "nodes", "chat_list", "home" })
        ->ArgsProduct({ { 3000, 5000 }, { 0, 1 }, { 0, 1, 2 } })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);

} // namespace
} // namespace korvane
