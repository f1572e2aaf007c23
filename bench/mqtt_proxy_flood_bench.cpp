// A broker that floods the MQTT client proxy with 1,000 messages a second for 10 seconds while
// the radio takes 200 ms per write: the proxy must drop what arrives during a write instead of
// queueing it, so the heap stays flat, and the event loop must keep answering. Runs against a
// private mosquitto on loopback and the fake radio behind a real radio session.
//
// Reports: messages that reached the proxy, those written to the radio and those dropped; the
// growth of the heap in use from the end of the first second to the end of the flood; the
// lateness of a 10 ms timer on the event loop (largest and 99th percentile); the process's peak
// resident size.

#include "bench_wait.h"
#include "core/async/clock.h"
#include "core/proto/message_codec.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "mqtt/mqtt_client_link.h"
#include "mqtt/mqtt_proxy.h"

#include "meshtastic/mqtt.pb.h"

#include "support/fake_radio.h"
#include "support/mosquitto_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace korvane;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

std::int64_t heapInUse() { return std::int64_t(mallinfo2().uordblks); }

std::int64_t peakResident()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return std::int64_t(usage.ru_maxrss) * 1024;
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    return bench::trySpinUntil(done, limit);
}

// Runs the event loop as the application does, without polling, for `time`.
void runFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Another gateway's packet with a 200-byte body: forwarded by the filter.
QByteArray floodMessage(int serial)
{
    meshtastic::ServiceEnvelope envelope;
    envelope.set_gateway_id("!aabbccdd");
    envelope.set_channel_id("Main");
    meshtastic::MeshPacket& packet = *envelope.mutable_packet();
    packet.set_from(0xaabbccdd);
    packet.set_to(0xffffffff);
    packet.set_id(quint32(serial) + 1);
    packet.set_encrypted(std::string(200, char(serial)));
    return proto::toBuffer(envelope);
}

void BM_FloodWhileRadioIsSlow(benchmark::State& state)
{
    QTemporaryDir folder;
    test::MosquittoProcess mosquitto(folder.path());
    if (!test::MosquittoProcess::isInstalled() || !mosquitto.start()) {
        state.SkipWithError("mosquitto did not start");
        return;
    }
    const MqttProxyConfig config(
        { .host = u"127.0.0.1"_s, .port = mosquitto.port(), .topics = { u"msh/2/e/Main/+"_s } });

    Journal journal;
    RadioSession session(journal);
    test::FakeRadio radio;
    session.connect(radio.target());
    if (!runUntil([&] { return session.state() == RadioState::ready; })) {
        state.SkipWithError("the radio session did not get ready");
        return;
    }

    qint64 written = 0;
    auto* proxyLink = new MqttClientLink;
    MqttProxy proxy(
        proxyLink, [](const QString&, const QString&) {},
        [&](meshtastic::ToRadio message) -> QCoro::Task<void> {
            // A slow radio link: every write takes 200 ms.
            co_await Clock::system().sleep(200ms);
            co_await session.send(std::move(message));
            ++written;
        });
    MqttClientLink flooder;

    for (auto _ : state) {
        proxy.start(config, 0x11223344);
        auto flooderConnect = flooder.connect(config, u"flooder"_s);
        if (!runUntil([&] {
                return proxy.state() == MqttProxyState::connected && flooder.isConnected();
            })) {
            state.SkipWithError("no broker connection");
            return;
        }

        // The probe: a 10 ms timer whose lateness shows how long the event loop was away.
        QElapsedTimer probeClock;
        probeClock.start();
        qint64 lastProbe = 0;
        std::vector<qint64> lags;
        lags.reserve(1200);
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
            const qint64 now = probeClock.elapsed();
            if (lastProbe)
                lags.push_back(std::max<qint64>(0, now - lastProbe - 10));
            lastProbe = now;
        });
        probe.start(10);

        // 10 messages every 10 ms for 10 seconds.
        int sent = 0;
        QTimer flood;
        flood.setTimerType(Qt::PreciseTimer);
        QObject::connect(&flood, &QTimer::timeout, &flood, [&] {
            for (int i = 0; i < 10 && sent < 10000; ++i, ++sent)
                flooder.publish(u"msh/2/e/Main/!aabbccdd"_s, floodMessage(sent), false);
            if (sent >= 10000)
                flood.stop();
        });
        QElapsedTimer wall;
        wall.start();
        flood.start(10);
        runFor(1s);
        const std::int64_t heapAfterFirstSecond = heapInUse();
        std::int64_t heapPeak = heapAfterFirstSecond;
        while (flood.isActive()) {
            runFor(500ms);
            heapPeak = std::max(heapPeak, heapInUse());
        }
        const double floodSeconds = double(wall.elapsed()) / 1000.0;
        // What is still on its way through the broker and the event loop.
        qint64 seen = -1;
        runUntil(
            [&] {
                const qint64 now = proxy.downlinked() + proxy.dropped();
                const bool settled = now == seen;
                seen = now;
                return settled && now >= 10000;
            },
            5s);
        runFor(300ms);
        const std::int64_t heapAtEnd = heapInUse();
        probe.stop();

        state.counters["published"] = sent;
        state.counters["floodSeconds"] = floodSeconds;
        state.counters["reachedProxy"] = double(proxy.downlinked() + proxy.dropped());
        state.counters["downlinked"] = double(proxy.downlinked());
        state.counters["writtenToRadio"] = double(written);
        state.counters["dropped"] = double(proxy.dropped());
        state.counters["heapGrowthKiB"] = double(heapAtEnd - heapAfterFirstSecond) / 1024.0;
        state.counters["heapPeakOverFirstSecondKiB"]
            = double(heapPeak - heapAfterFirstSecond) / 1024.0;
        std::sort(lags.begin(), lags.end());
        state.counters["maxLoopLagMs"] = lags.empty() ? 0.0 : double(lags.back());
        state.counters["p99LoopLagMs"] = lags.empty() ? 0.0 : double(lags[lags.size() * 99 / 100]);
        state.counters["peakRssMiB"] = double(peakResident()) / (1024.0 * 1024.0);
        proxy.stop();
        flooder.disconnect();
    }
}
BENCHMARK(BM_FloodWhileRadioIsSlow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
