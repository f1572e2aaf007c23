// Preparing a diagnostic report's upload: gzip of the journal tail at level 6 (at most 2 MiB of
// journal lines; runs on a worker thread) and the JSON of the report's sections. Reports bytes
// per second and the compressed size as a share of the input.

#include "core/common/gzip.h"
#include "core/diagnostics/report_sections.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray journal(qsizetype bytes)
{
    QString text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += u"2026-01-01T12:%1:%2.000+03:00 radio !a1b2c3d4 → ^all TEXT_MESSAGE_APP "
                "(текст, %3 байт) rssi -%4 snr 6.25\n"_s.arg(QString::number(i / 60 % 60),
                    QString::number(i % 60), QString::number(20 + i % 50),
                    QString::number(80 + i % 40));
    }
    return text.toUtf8().left(bytes);
}

void BM_GzipJournal(benchmark::State& state)
{
    const QByteArray input = journal(state.range(0));
    qsizetype compressed = 0;
    for (auto _ : state) {
        const QByteArray gzip = korvane::gzipCompress(input, 6);
        compressed = gzip.size();
        benchmark::DoNotOptimize(gzip.data());
    }
    state.SetBytesProcessed(state.iterations() * input.size());
    state.counters["ratio"] = double(compressed) / double(input.size());
}

void BM_ReportSectionsJson(benchmark::State& state)
{
    const korvane::ReportSections sections {
        { u"app"_s, { { u"name"_s, u"Korvane Mesh"_s }, { u"version"_s, u"0.1.0"_s } } },
        { u"system"_s,
            { { u"platform"_s, u"linux"_s }, { u"device"_s, QVariant() },
                { u"locale"_s, u"ru-RU"_s }, { u"utcOffset"_s, u"UTC+3"_s } } },
        { u"radio"_s,
            { { u"state"_s, u"ready"_s }, { u"target"_s, u"TCP 192.168.1.20:4403"_s },
                { u"attempts"_s, 2 }, { u"mirror"_s, true } } },
        { u"node"_s, { { u"id"_s, u"!a1b2c3d4"_s }, { u"nodesKnown"_s, 412 } } },
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(korvane::reportSectionsJson(sections).size());
}

} // namespace

BENCHMARK(BM_GzipJournal)->Arg(64 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportSectionsJson)->Unit(benchmark::kMicrosecond);
