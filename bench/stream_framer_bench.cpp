#include "core/transport/stream_framer.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using korvane::StreamFramer;

// 64 MiB of what a radio's stream looks like: frames of 1-512 bytes mixed with lines of debug
// text (a few of them holding stray 0x94 bytes and bogus headers).
const QByteArray& mixedStream()
{
    static const QByteArray stream = [] {
        constexpr qsizetype size = 64 * 1024 * 1024;
        QRandomGenerator random(4403);
        QByteArray out;
        out.reserve(size + 1024);
        QByteArray payload;
        while (out.size() < size) {
            if (random.bounded(3) != 0) {
                payload.resize(random.bounded(1, 513));
                for (char& b : payload)
                    b = char(random.bounded(256));
                out += StreamFramer::frame(payload);
            } else {
                out += "DEBUG | 12:34:56 123 [Router] Received routing packet from 0x1234abcd\r\n";
                if (random.bounded(8) == 0)
                    out += "\x94 stray \x94\xc3\xff\xff text\n";
            }
        }
        return out;
    }();
    return stream;
}

// Chunk sizes of 1 to 4096 bytes, as reads from a socket or serial port come.
const std::vector<qsizetype>& chunkSizes()
{
    static const std::vector<qsizetype> sizes = [] {
        QRandomGenerator random(115200);
        std::vector<qsizetype> out;
        qsizetype total = 0;
        while (total < mixedStream().size()) {
            // Mostly larger reads, with runs of tiny ones.
            const qsizetype n
                = random.bounded(4) == 0 ? random.bounded(1, 17) : random.bounded(1, 4097);
            out.push_back(n);
            total += n;
        }
        return out;
    }();
    return sizes;
}

void BM_StreamFramerMixed(benchmark::State& state)
{
    const QByteArray& stream = mixedStream();
    const auto& sizes = chunkSizes();
    qint64 frames = 0;
    qint64 textBytes = 0;
    for (auto _ : state) {
        StreamFramer framer(
            [&](QByteArray payload) {
                ++frames;
                benchmark::DoNotOptimize(payload.constData());
            },
            [&](QByteArrayView text) { textBytes += text.size(); });
        qsizetype at = 0;
        for (const qsizetype n : sizes) {
            const qsizetype take = std::min(n, stream.size() - at);
            if (take <= 0)
                break;
            framer.add(QByteArrayView(stream).sliced(at, take));
            at += take;
        }
        benchmark::DoNotOptimize(frames);
        benchmark::DoNotOptimize(textBytes);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_StreamFramerMixed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
