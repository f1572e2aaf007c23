#include "support/test_pictures.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace korvane::test {

namespace {

    QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
    {
        QByteArray chunk(4, '\0');
        qToBigEndian(quint32(data.size()), chunk.data());
        const QByteArray body = type + data;
        chunk += body;
        const uLong crc = crc32(crc32(0, nullptr, 0),
            reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
        QByteArray tail(4, '\0');
        qToBigEndian(quint32(crc), tail.data());
        return chunk + tail;
    }

} // namespace

QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // truecolour
    // One filter byte and one black pixel, deflated: far less than the header promises.
    QByteArray pixels(4, '\0');
    QByteArray packed(64, '\0');
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
        reinterpret_cast<const Bytef*>(pixels.constData()), uLong(pixels.size()));
    packed.truncate(qsizetype(packedSize));
    return QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header) + pngChunk("IDAT", packed)
        + pngChunk("IEND", {});
}

bool writeTestFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

} // namespace korvane::test
