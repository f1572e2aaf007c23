// The chat's pictures and link texts. Decoding a 4000 × 3000 JPEG to the thumbnail width of 720
// on a worker thread, as the network image cache does (aim: under 150 ms); the rich text of a
// 2 KB message body with 20 links, as a bubble builds it (aim: under 0.2 ms).

#include "features/chat/chat_links.h"
#include "ui/kit/network_image_cache.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray largeJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(20, 90, 160));
    gradient.setColorAt(1, QColor(230, 180, 40));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i)
        painter.fillRect((i * 97) % 3900, (i * 61) % 2900, 100, 100, QColor::fromHsv(i % 360, 200, 220));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

void BM_DecodeThumbnailOffThread(benchmark::State& state)
{
    const QByteArray bytes = largeJpeg();
    for (auto _ : state) {
        QFuture<korvane::NetworkImageCache::Decoded> decoding = QtConcurrent::run(
            [&bytes] { return korvane::NetworkImageCache::decode(bytes, 720); });
        const korvane::NetworkImageCache::Decoded decoded = decoding.result();
        if (decoded.image.width() != 720)
            state.SkipWithError("the picture did not decode to width 720");
        benchmark::DoNotOptimize(decoded.image.constBits());
    }
}
BENCHMARK(BM_DecodeThumbnailOffThread)->Unit(benchmark::kMillisecond);

QString twentyLinkBody()
{
    QString text;
    for (int i = 0; i < 20; ++i)
        text += u"Смотри <тут> & там: https://example.org/wiki/Узел_%1, и ещё немного текста. "_s.arg(i);
    while (text.size() < 2048)
        text += u"Антенна на крыше, всё в порядке. "_s;
    text.truncate(2048);
    return text;
}

void BM_LinkTextOfLongBody(benchmark::State& state)
{
    const QString body = twentyLinkBody();
    const QColor primary(0x41, 0x5f, 0x91);
    for (auto _ : state)
        benchmark::DoNotOptimize(korvane::ChatLinks::linkHtml(korvane::splitLinks(body), primary));
}
BENCHMARK(BM_LinkTextOfLongBody)->Unit(benchmark::kMicrosecond);

} // namespace
