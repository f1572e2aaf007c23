#include "ui/kit/qr_code.h"

#include <qrencode.h>

#include <QPainter>

#include <algorithm>
#include <memory>
#include <utility>

namespace korvane {

namespace {

    struct QrCodeDeleter {
        void operator()(QRcode* code) const { QRcode_free(code); }
    };

} // namespace

QrCode::QrCode(int width, QByteArray modules)
    : m_width(width)
    , m_modules(std::move(modules))
{
}

std::optional<QrCode> QrCode::encode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    // Byte mode over the raw UTF-8 bytes: QRcode_encodeString would stop at a NUL character
    // and reads some bytes as Kanji.
    const std::unique_ptr<QRcode, QrCodeDeleter> code(QRcode_encodeData(int(bytes.size()),
        reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0)
        return std::nullopt;
    const int width = code->width;
    QByteArray modules(qsizetype(width) * width, '\0');
    for (qsizetype i = 0; i < modules.size(); ++i)
        modules[i] = char(code->data[i] & 1);
    return QrCode(width, std::move(modules));
}

QImage QrCode::render(int side) const
{
    const int module = std::max(1, side / m_width);
    side = std::max(side, module * m_width);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int origin = (side - module * m_width) / 2;
    QPainter painter(&image);
    for (int y = 0; y < m_width; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (isDark(x, y))
                painter.fillRect(
                    origin + x * module, origin + y * module, module, module, Qt::black);
        }
    }
    return image;
}

} // namespace korvane
