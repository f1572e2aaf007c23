// QR codes of channel links: reading a 1280×720 camera frame that shows the code of a full
// eight-channel link (aim: under 30 ms on one core), and drawing that code at 260 pixels (aim:
// under 5 ms).

#include "core/platform/qr_decoder.h"
#include "data/settings/channel_link.h"
#include "ui/kit/qr_code.h"

#include <QPainter>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    QString qrBenchLink()
    {
        meshtastic::ChannelSet set;
        for (int i = 0; i < 8; ++i) {
            meshtastic::ChannelSettings* settings = set.add_settings();
            settings->set_name("Channel" + std::to_string(i));
            settings->set_psk(std::string(32, char('a' + i)));
            settings->mutable_module_settings()->set_position_precision(13);
        }
        set.mutable_lora_config()->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        set.mutable_lora_config()->set_use_preset(true);
        set.mutable_lora_config()->set_hop_limit(3);
        set.mutable_lora_config()->set_tx_power(27);
        return ChannelLink::encode(set, false, u"example.org"_s);
    }

    // A camera-like frame: a grey, slightly uneven background with the code on a white card.
    QImage qrBenchFrame(const QString& text)
    {
        QImage frame(1280, 720, QImage::Format_RGB32);
        QPainter painter(&frame);
        QLinearGradient shade(0, 0, 1280, 720);
        shade.setColorAt(0, QColor(90, 90, 90));
        shade.setColorAt(1, QColor(170, 170, 170));
        painter.fillRect(frame.rect(), shade);
        painter.fillRect(QRect(420, 140, 440, 440), Qt::white);
        painter.drawImage(440, 160, QrCode::encode(text)->render(400));
        return frame;
    }

    void BM_DecodeFrameWithFullLink(benchmark::State& state)
    {
        const QString link = qrBenchLink();
        const QImage frame = qrBenchFrame(link);
        for (auto _ : state) {
            const QStringList texts = QrDecoder::decode(frame);
            if (texts != QStringList { link })
                state.SkipWithError("the code was not read");
            benchmark::DoNotOptimize(texts);
        }
        state.counters["chars"] = double(link.size());
    }
    BENCHMARK(BM_DecodeFrameWithFullLink)->Unit(benchmark::kMillisecond);

    void BM_RenderFullLink(benchmark::State& state)
    {
        const QString link = qrBenchLink();
        for (auto _ : state) {
            const QImage image = QrCode::encode(link)->render(QrCode::defaultSide);
            benchmark::DoNotOptimize(image.constBits());
        }
    }
    BENCHMARK(BM_RenderFullLink)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
