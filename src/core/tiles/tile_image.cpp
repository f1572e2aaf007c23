#include "core/tiles/tile_image.h"

#include <QBuffer>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace korvane {

DecodedTile decodeTile(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return { {}, u"Тайл не читается как изображение"_s };
    if (size.width() > maxTileImageSide || size.height() > maxTileImageSide)
        return { {}, u"Изображение тайла слишком большое"_s };
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return { {}, u"Тайл не читается как изображение"_s };
    image = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return { image, {} };
}

} // namespace korvane
