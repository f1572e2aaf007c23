// The receive road into a node database file in WAL mode, as the radio provider hands the messages
// over: "batch" 0 one message at a time (each routed by a fresh PacketRouter and awaited before
// the next), 1 in batches of the radio handler's batch limit (as when they wait together):
// - the handshake of a mesh of 3,000 nodes: the own record, firmware, channels and configuration
//   sections, then one NodeInfo per node (owner with public key, position with a fix time,
//   signal and metrics);
// - 10,000 channel texts from those nodes, after that handshake (not timed).
// "stored" 1 routes the handshake into a file that holds its rows already (not timed), as when the
// radio connects again: every node record then updates a stored row.
// "sync" is SQLite's synchronous setting of the file: 1 NORMAL (no flush per commit), 2 FULL (the
// library's default: a flush of the WAL per commit, so the disk sets the pace). Reports messages
// per second and the process's peak resident memory. Run it with TZ unset too: every stored time
// is a local date-time.

#include "app/radio_handler.h"
#include "bench_handshake.h"
#include "bench_memory_keys.h"
#include "bench_wait.h"
#include "data/database/app_database.h"
#include "data/mesh/packet_router.h"
#include "data/settings/secure_store.h"

#include "meshtastic/portnums.pb.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr quint32 ownNum = 0x1234abcd;

    double peakRssMiB()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_maxrss) / 1024.0;
    }

    // Channel texts from the mesh's nodes in turn, on both channel slots.
    QList<meshtastic::FromRadio> texts(int count, int nodes)
    {
        QList<meshtastic::FromRadio> messages;
        messages.reserve(count);
        const quint32 start = quint32(QDateTime::currentSecsSinceEpoch());
        for (int i = 0; i < count; ++i) {
            meshtastic::FromRadio m;
            meshtastic::MeshPacket* p = m.mutable_packet();
            p->set_from(0x10000001 + quint32(i % (nodes - 1)));
            p->set_to(0xffffffff);
            p->set_id(quint32(100000 + i));
            p->set_channel(quint32(i % 2));
            p->set_rx_time(start + quint32(i));
            p->set_rx_snr(5.25f);
            p->set_rx_rssi(-95);
            p->set_hop_start(3);
            p->set_hop_limit(1);
            p->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
            p->mutable_decoded()->set_payload(
                u"Сообщение номер %1: погода хорошая, связь есть"_s.arg(i).toStdString());
            messages << m;
        }
        return messages;
    }

    // A node database beside its application database, in WAL mode.
    struct Fixture {
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> app;
        std::unique_ptr<AppDatabase> db;
        // The handshake carries no private key, so it stays unused.
        bench::MemoryKeys store;

        explicit Fixture(int synchronous)
        {
            app = AppDatabase::openApp(dir.path());
            db = AppDatabase::forNode(ownNum, *app);
            db->database()
                .run([synchronous](Connection& connection) {
                    connection.selectValue(u"PRAGMA journal_mode = WAL"_s);
                    connection.execute(u"PRAGMA synchronous = %1"_s.arg(synchronous));
                })
                .waitForFinished();
        }

        // Routes the messages one after the other, each awaited, or in batches of `batch`; the
        // first failure, if any.
        QString route(const QList<meshtastic::FromRadio>& messages, qsizetype batch = 1)
        {
            if (batch > 1)
                return bench::routeInBatches(*db, store, messages, batch);
            bool done = false;
            QString failure;
            auto all = [](AppDatabase& db, SecureStore& store,
                           const QList<meshtastic::FromRadio>& messages, bool& done,
                           QString& failure) -> QCoro::Task<void> {
                try {
                    for (const meshtastic::FromRadio& message : messages) {
                        PacketRouter router(db, store);
                        QCoro::Task<void> handled = router.handle(message);
                        co_await handled;
                    }
                } catch (const Error& error) {
                    failure = error.message();
                } catch (const std::exception& error) {
                    failure = QString::fromUtf8(error.what());
                }
                done = true;
            };
            QCoro::Task<void> running = all(*db, store, messages, done, failure);
            bench::runUntil([&] { return done; });
            return failure;
        }
    };

    void BM_RouteHandshake(benchmark::State& state)
    {
        const int nodes = int(state.range(0));
        const QList<meshtastic::FromRadio> messages = bench::handshakeMessages(ownNum, nodes);
        for (auto _ : state) {
            Fixture fixture(int(state.range(1)));
            if (state.range(3) == 1) {
                const QString stored = fixture.route(messages, RadioHandler::batchLimit);
                if (!stored.isEmpty()) {
                    state.SkipWithError(stored.toStdString().c_str());
                    return;
                }
            }
            QElapsedTimer timer;
            timer.start();
            const QString failure
                = fixture.route(messages, state.range(2) == 1 ? RadioHandler::batchLimit : 1);
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            if (!failure.isEmpty()) {
                state.SkipWithError(failure.toStdString().c_str());
                return;
            }
        }
        state.counters["messages_per_s"] = benchmark::Counter(
            double(messages.size()), benchmark::Counter::kIsIterationInvariantRate);
        state.counters["peak_rss_MiB"] = peakRssMiB();
    }
    BENCHMARK(BM_RouteHandshake)
        ->ArgNames({ "nodes", "sync", "batch", "stored" })
        ->ArgsProduct({ { 3000 }, { 1, 2 }, { 0, 1 }, { 0 } })
        ->Args({ 3000, 1, 1, 1 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);

    void BM_RouteTexts(benchmark::State& state)
    {
        const int count = int(state.range(0));
        const int nodes = 3000;
        const QList<meshtastic::FromRadio> known = bench::handshakeMessages(ownNum, nodes);
        const QList<meshtastic::FromRadio> messages = texts(count, nodes);
        for (auto _ : state) {
            Fixture fixture(int(state.range(1)));
            const qsizetype batch = state.range(2) == 1 ? RadioHandler::batchLimit : 1;
            QString failure = fixture.route(known, batch);
            QElapsedTimer timer;
            timer.start();
            if (failure.isEmpty())
                failure = fixture.route(messages, batch);
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            if (!failure.isEmpty()) {
                state.SkipWithError(failure.toStdString().c_str());
                return;
            }
        }
        state.counters["messages_per_s"] = benchmark::Counter(
            double(messages.size()), benchmark::Counter::kIsIterationInvariantRate);
        state.counters["peak_rss_MiB"] = peakRssMiB();
    }
    BENCHMARK(BM_RouteTexts)
        ->ArgNames({ "texts", "sync", "batch" })
        ->ArgsProduct({ { 10000 }, { 1, 2 }, { 0, 1 } })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);

} // namespace
} // namespace korvane
