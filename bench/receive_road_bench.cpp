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

#include "bench_app_run.h"
#include "bench_process.h"
#include "bench_radio_thread.h"
#include "bench_wait.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using bench::AppRun;
    using bench::OpenViews;
    using bench::processCpuMs;
    using bench::RadioThread;
    using bench::runUntil;

    constexpr quint32 ownNum = 0x1234abcd;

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

    // A run with or without the screens: the chat list's view model and what the node list and
    // the map read.
    std::unique_ptr<AppRun> openApp(bool views)
    {
        return std::make_unique<AppRun>(OpenViews { .chatList = views, .nodeLists = views });
    }

    void BM_Handshake(benchmark::State& state)
    {
        const auto nodes = int(state.range(0));
        const bool views = state.range(1) == 1;
        RadioThread radio(ownNum, nodes);
        double ready = 0;
        double stall = 0;
        double cpu = 0;
        for (auto _ : state) {
            state.PauseTiming();
            auto app = openApp(views);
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
        RadioThread radio(ownNum, nodes);
        const auto messages
            = std::make_shared<const std::vector<meshtastic::FromRadio>>(texts(count, nodes));
        double stall = 0;
        double cpu = 0;
        for (auto _ : state) {
            state.PauseTiming();
            auto app = openApp(views);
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
        RadioThread radio(ownNum, nodes);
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
