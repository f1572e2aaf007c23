#include "core/platform/qr_decoder.h"

// Result::text() as UTF-8, the form the library moves to.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace korvane {

QStringList QrDecoder::decode(const QImage& image)
{
    if (image.isNull())
        return {};
    // ZXing reads luminance; a grey copy also settles every source format and stride.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
        ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const std::string text = result.text();
        texts << QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return texts;
}

} // namespace korvane
