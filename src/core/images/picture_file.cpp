#include "core/images/picture_file.h"

#include "core/images/image_error.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QString tooLargeText() { return u"Картинка больше 10 МБ"_s; }
    QString notPictureText() { return u"Файл не похож на картинку"_s; }
    QString unreadableText() { return u"Не удалось прочитать файл"_s; }

    // What the worker hands back: the bytes, or the text of why there are none.
    struct PictureRead {
        QByteArray bytes;
        QString error;
    };

} // namespace

std::optional<PictureFile::Format> PictureFile::sniff(QByteArrayView header)
{
    if (header.startsWith("\x89PNG\r\n\x1a\n"))
        return Format::png;
    if (header.startsWith("\xff\xd8\xff"))
        return Format::jpeg;
    if (header.startsWith("GIF87a") || header.startsWith("GIF89a"))
        return Format::gif;
    if (header.size() >= 12 && header.startsWith("RIFF") && header.sliced(8, 4) == "WEBP")
        return Format::webp;
    return std::nullopt;
}

QStringList PictureFile::nameFilters()
{
    return { u"Картинки (*.png *.jpg *.jpeg *.gif *.webp)"_s };
}

QByteArray PictureFile::readNow(const QString& path)
{
    // Only a regular file: opening a pipe or a device could block, and its size says nothing.
    const QFileInfo info(path);
    if (!info.isFile())
        throw ImageError(unreadableText());
    if (info.size() > maxBytes)
        throw ImageError(tooLargeText());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageError(unreadableText());
    QByteArray bytes = file.read(headerBytes);
    if (!sniff(bytes))
        throw ImageError(
            file.error() == QFileDevice::NoError ? notPictureText() : unreadableText());
    // One byte beyond the limit tells a file that grew after the size was checked.
    bytes += file.read(maxBytes + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError)
        throw ImageError(unreadableText());
    if (bytes.size() > maxBytes)
        throw ImageError(tooLargeText());
    return bytes;
}

QCoro::Task<QByteArray> PictureFile::read(QString path)
{
    QFuture<PictureRead> reading = QtConcurrent::run([path] {
        try {
            return PictureRead { readNow(path), {} };
        } catch (const ImageError& error) {
            return PictureRead { {}, error.detail() };
        }
    });
    PictureRead result = co_await reading;
    if (!result.error.isEmpty())
        throw ImageError(std::move(result.error));
    co_return std::move(result.bytes);
}

} // namespace korvane
