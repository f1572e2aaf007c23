#include "core/platform/qr_decoder.h"
#include "data/settings/channel_link.h"
#include "ui/kit/qr_code.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The link of eight named channels with 32-byte keys and LoRa settings.
    QString fullEightChannelLink()
    {
        meshtastic::ChannelSet set;
        for (int i = 0; i < 8; ++i) {
            meshtastic::ChannelSettings* settings = set.add_settings();
            settings->set_name("Канал" + std::to_string(i));
            settings->set_psk(std::string(32, char('a' + i)));
        }
        set.mutable_lora_config()->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        set.mutable_lora_config()->set_use_preset(true);
        set.mutable_lora_config()->set_hop_limit(3);
        return ChannelLink::encode(set, false, u"example.org"_s);
    }

    // A grey 1280×720 frame with the codes of `texts` side by side in its middle.
    QImage frameWith(const QStringList& texts)
    {
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(QColor(128, 128, 128));
        QPainter painter(&frame);
        int x = 80;
        for (const QString& text : texts) {
            const QImage code = QrCode::encode(text)->render(400);
            painter.fillRect(x - 20, 140, 440, 440, Qt::white);
            painter.drawImage(x, 160, code);
            x += 560;
        }
        return frame;
    }

    TEST(QrDecoderTest, ReadsEveryCodeOfAFrame)
    {
        const QString link = fullEightChannelLink();
        EXPECT_EQ(QrDecoder::decode(frameWith({ link })), QStringList { link });
        QStringList both = QrDecoder::decode(frameWith({ u"hello"_s, link }));
        both.sort();
        QStringList expected { u"hello"_s, link };
        expected.sort();
        EXPECT_EQ(both, expected);
    }

    TEST(QrDecoderTest, PicturesWithoutCodes)
    {
        EXPECT_TRUE(QrDecoder::decode(QImage()).isEmpty());
        EXPECT_TRUE(QrDecoder::decode(frameWith({})).isEmpty());
        QImage noise(640, 480, QImage::Format_Grayscale8);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y) {
            uchar* line = noise.scanLine(y);
            for (int x = 0; x < noise.width(); ++x)
                line[x] = uchar(random.bounded(256));
        }
        EXPECT_TRUE(QrDecoder::decode(noise).isEmpty());
    }

} // namespace
} // namespace korvane
