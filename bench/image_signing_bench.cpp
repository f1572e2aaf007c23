// The work the UI thread does before an image upload or a report leaves: the signature headers
// of a picture (SHA-256 of the whole body, X25519, HKDF and HMAC) up to the 10 MiB limit, and the
// journal tail and preview of a diagnostic report at and above its 2 MiB limit.

#include "core/diagnostics/diagnostic_report.h"
#include "core/images/image_uploader.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void BM_SignImage(benchmark::State& state)
{
    korvane::ImageUploader uploader(QUrl(u"https://img.example/"_s),
        QByteArray::fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"),
        "korvane-image-bench-v1");
    const QByteArray key(32, '\x11');
    const QByteArray picture(state.range(0), 'p');
    for (auto _ : state) {
        const auto headers = uploader.signedHeaders(picture, u"!a1b2c3d4"_s, key);
        benchmark::DoNotOptimize(headers.data());
    }
    state.SetBytesProcessed(state.iterations() * picture.size());
}
BENCHMARK(BM_SignImage)->Arg(0)->Arg(1 << 20)->Arg(10485760)->Unit(benchmark::kMillisecond);

QString journal(qsizetype bytes)
{
    QString text;
    for (int i = 0; text.size() < bytes; ++i)
        text += u"2026-01-01T12:00:00.000+03:00 radio Строка журнала номер %1\n"_s.arg(i);
    return text;
}

void BM_ReportTail(benchmark::State& state)
{
    const QString text = journal(state.range(0));
    for (auto _ : state) {
        const QString tail = korvane::DiagnosticReport::tail(text);
        benchmark::DoNotOptimize(tail.constData());
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
// About 1.5 and 3 MiB of UTF-8: under and over the limit.
BENCHMARK(BM_ReportTail)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

} // namespace
