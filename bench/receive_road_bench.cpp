// The receive road as a new user meets it: the application's own wiring (AppInstance over a fresh
// data folder, its view attached to an engine, so every service of the run is up) connected over
// loopback TCP to a fake radio that runs on a thread of its own, as a radio is a device of its
// own. Run it in a Release build with TZ unset, under load as usual; report the medians.
// - BM_Handshake: from connect() to every node record stored (the node count plus the own node),
//   with "ready_ms" the time to the ready state; "views" 1 keeps the chat list's view model and
//   what the node list and the map read (the filtered nodes and the map points) alive.
// - BM_Texts: 10,000 channel texts sent by the radio after the handshake of 3,000 nodes, from the
//   first one sent to the last one stored; "views" 1 as above.
// - BM_SessionAlone: the radio session by itself (no database), from connect() to ready.
// Every figure but the session's carries "max_stall_ms": the longest time the UI thread was busy
// without a turn of its event loop, as the largest gap between two ticks of a 2 ms timer; and
// "cpu_ms": the processor time of every thread of the process (the radio's included), which a
// loaded machine inflates far less than the wall time.

#include "app/app_instance.h"
#include "app/app_paths.h"
#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "bench_memory_keys.h"
#include "bench_process.h"
#include "bench_wait.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "features/chat/chat_list_model.h"

#include "support/fake_radio.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using bench::MemoryKeys;
    using bench::processCpuMs;
    using bench::runUntil;

    constexpr quint32 ownNum = 0x1234abcd;

    // The fake radio with `neighbours` other nodes, living and answering on a thread of its own.
    class RadioThread {
    public:
        explicit RadioThread(int neighbours)
        {
            m_thread.start();
            m_anchor.moveToThread(&m_thread);
            onThread([this, neighbours] {
                test::FakeNode node = test::FakeNode::standard(ownNum);
                node.addNeighbours(neighbours);
                m_radio = new test::FakeRadio(std::move(node));
            });
        }
        ~RadioThread()
        {
            onThread([this] { delete m_radio; });
            m_thread.quit();
            m_thread.wait();
        }

        // Runs `work` on the radio's thread and waits for it.
        void onThread(const std::function<void()>& work)
        {
            QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
        }
        // Runs `work` on the radio's thread without waiting.
        void post(std::function<void()> work)
        {
            QMetaObject::invokeMethod(&m_anchor, std::move(work), Qt::QueuedConnection);
        }

        test::FakeRadio& radio() { return *m_radio; }
        RadioTarget target() const { return m_radio->target(Clock::system()); }

    private:
        QThread m_thread;
        QObject m_anchor;
        test::FakeRadio* m_radio = nullptr;
    };

    // The largest gap between two ticks of a 2 ms timer on this thread.
    class StallMeter {
    public:
        StallMeter()
        {
            m_timer.setTimerType(Qt::PreciseTimer);
            m_timer.setInterval(2);
            QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        }
        void start()
        {
            m_longest = 0;
            m_clock.start();
            m_last = 0;
            m_timer.start();
        }
        // The longest gap in milliseconds, the one up to now included.
        double stop()
        {
            tick();
            m_timer.stop();
            return double(m_longest) / 1e6;
        }

    private:
        void tick()
        {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        }

        QTimer m_timer;
        QElapsedTimer m_clock;
        qint64 m_last = 0;
        qint64 m_longest = 0;
    };

    // One run of the application over a fresh data folder, its view attached; with `views`, the
    // chat list's view model and the node list's and map's providers alive.
    struct App {
        QTemporaryDir dir;
        PlatformServices services;
        std::unique_ptr<AppInstance> instance;
        std::unique_ptr<QQmlEngine> engine;
        std::unique_ptr<ChatListModel> chatList;
        std::vector<ProviderSubscription> nodeViews;

        explicit App(bool views)
        {
            services.registerSecureStore(std::make_unique<MemoryKeys>());
            instance = std::make_unique<AppInstance>(&services, AppPaths::under(dir.path()));
            instance->start();
            engine = std::make_unique<QQmlEngine>();
            instance->attachTo(*engine);
            if (views) {
                chatList = std::make_unique<ChatListModel>(instance->container());
                nodeViews.push_back(instance->container().listen(
                    filteredNodesProvider, [](const AsyncValue<QList<Node>>&) {}));
                nodeViews.push_back(
                    instance->container().listen(mapPointsProvider, [](const QList<MapPoint>&) {}));
            }
        }
        // As the host ends a run: the views, then the engine, then the run.
        ~App()
        {
            nodeViews.clear();
            chatList.reset();
            engine.reset();
            instance.reset();
        }

        ProviderContainer& container() { return instance->container(); }
        std::shared_ptr<RadioSession> session() { return container().read(radioProvider); }
        RadioHandler& handler() { return *RadioHandler::of(*session()); }
        // Every message received so far has been handled.
        bool settled()
        {
            const std::shared_ptr<RadioSession> link = session();
            RadioHandler& h = handler();
            return !h.isBusy() && h.waiting() == 0 && h.handled() >= link->packetsReceived();
        }
        qint64 rows(const QString& table)
        {
            const std::shared_ptr<AppDatabase> db = container().read(databaseProvider);
            return bench::awaitFuture(db->database().run([table](Connection& connection) {
                return connection.selectValue(u"SELECT count(*) FROM "_s + table)->integer();
            }));
        }
        void connect(RadioThread& radio) { session()->connect(radio.target()); }
    };

    void BM_Handshake(benchmark::State& state)
    {
        const auto nodes = int(state.range(0));
        const bool views = state.range(1) == 1;
        RadioThread radio(nodes);
        double ready = 0;
        double stall = 0;
        double cpu = 0;
        for (auto _ : state) {
            state.PauseTiming();
            auto app = std::make_unique<App>(views);
            const std::shared_ptr<RadioSession> session = app->session();
            StallMeter meter;
            QElapsedTimer clock;
            state.ResumeTiming();

            meter.start();
            clock.start();
            const double cpuBefore = processCpuMs();
            app->connect(radio);
            runUntil([&] { return session->state() == RadioState::ready; });
            const double readyMs = double(clock.nsecsElapsed()) / 1e6;
            runUntil([&] { return app->settled(); });
            cpu += processCpuMs() - cpuBefore;
            stall = std::max(stall, meter.stop());

            state.PauseTiming();
            ready += readyMs;
            if (app->rows(u"nodes"_s) != nodes + 1)
                state.SkipWithError("node rows missing");
            if (app->handler().failures() > 0)
                state.SkipWithError("a message failed");
            app.reset();
            radio.onThread([] {});
            state.ResumeTiming();
        }
        state.counters["ready_ms"] = benchmark::Counter(ready, benchmark::Counter::kAvgIterations);
        state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
        state.counters["max_stall_ms"] = stall;
        state.SetItemsProcessed(state.iterations() * nodes);
    }
    BENCHMARK(BM_Handshake)
        ->ArgNames({ "nodes", "views" })
        ->ArgsProduct({ { 3000, 5000 }, { 0, 1 } })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);

    // Channel texts from the mesh's nodes in turn, on both channel slots.
    std::vector<meshtastic::FromRadio> texts(int count, int nodes)
    {
        std::vector<meshtastic::FromRadio> messages;
        messages.reserve(std::size_t(count));
        const quint32 start = quint32(QDateTime::currentSecsSinceEpoch());
        for (int i = 0; i < count; ++i) {
            meshtastic::FromRadio m;
            meshtastic::MeshPacket* p = m.mutable_packet();
            p->set_from(0x10000001 + quint32(i % nodes));
            p->set_to(0xffffffff);
            p->set_id(quint32(100000 + i));
            p->set_channel(quint32(i % 2));
            p->set_rx_time(start + quint32(i / 10));
            p->set_rx_snr(5.25f);
            p->set_rx_rssi(-95);
            p->set_hop_start(3);
            p->set_hop_limit(1);
            p->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
            p->mutable_decoded()->set_payload(
                u"Сообщение номер %1: погода хорошая, связь есть"_s.arg(i).toStdString());
            messages.push_back(std::move(m));
        }
        return messages;
    }

    void BM_Texts(benchmark::State& state)
    {
        const auto count = int(state.range(0));
        const bool views = state.range(1) == 1;
        constexpr int nodes = 3000;
        RadioThread radio(nodes);
        const auto messages
            = std::make_shared<const std::vector<meshtastic::FromRadio>>(texts(count, nodes));
        double stall = 0;
        double cpu = 0;
        for (auto _ : state) {
            state.PauseTiming();
            auto app = std::make_unique<App>(views);
            app->connect(radio);
            const std::shared_ptr<RadioSession> session = app->session();
            runUntil([&] { return session->state() == RadioState::ready && app->settled(); });
            const qint64 before = app->rows(u"messages"_s);
            const qint64 target = app->handler().handled() + count;
            StallMeter meter;
            state.ResumeTiming();

            meter.start();
            const double cpuBefore = processCpuMs();
            radio.post([&radio, messages] {
                for (const meshtastic::FromRadio& message : *messages)
                    radio.radio().send(message);
            });
            runUntil([&] { return app->handler().handled() >= target && app->settled(); });
            cpu += processCpuMs() - cpuBefore;
            stall = std::max(stall, meter.stop());

            state.PauseTiming();
            if (app->rows(u"messages"_s) != before + count)
                state.SkipWithError("texts missing");
            if (app->handler().failures() > 0)
                state.SkipWithError("a message failed");
            app.reset();
            radio.onThread([] {});
            state.ResumeTiming();
        }
        state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
        state.counters["max_stall_ms"] = stall;
        state.SetItemsProcessed(state.iterations() * count);
    }
    BENCHMARK(BM_Texts)
        ->ArgNames({ "texts", "views" })
        ->ArgsProduct({ { 10000 }, { 0, 1 } })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);

    void BM_SessionAlone(benchmark::State& state)
    {
        const auto nodes = int(state.range(0));
        RadioThread radio(nodes);
        Journal journal(Clock::system());
        RadioSession session(journal);
        for (auto _ : state) {
            state.PauseTiming();
            journal.clear();
            state.ResumeTiming();

            session.connect(radio.target());
            runUntil([&] { return session.state() == RadioState::ready; });

            state.PauseTiming();
            bool idle = false;
            [&]() -> QCoro::Task<void> {
                co_await session.disconnect(true);
                idle = true;
            }();
            runUntil([&] { return idle; });
            radio.onThread([] {});
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * nodes);
    }
    BENCHMARK(BM_SessionAlone)
        ->ArgName("nodes")
        ->Arg(3000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);

} // namespace
} // namespace korvane
