#include "ui/kit/qr_image_provider.h"

#include "ui/kit/qr_code.h"

#include <QQmlEngine>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr auto qrIdEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

QrImageProvider::QrImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, ForceAsynchronousImageLoading)
{
}

QrImageProvider::~QrImageProvider() = default;

void QrImageProvider::installOn(QQmlEngine& engine)
{
    const QString id = providerId.toString();
    if (!engine.imageProvider(id))
        engine.addImageProvider(id, new QrImageProvider());
}

QString QrImageProvider::sourceFor(const QString& text)
{
    // Base64url keeps "#", "?", "%" and "/" of a link out of the image URL, whose path the
    // engine would otherwise split or decode.
    return u"image://"_s + providerId.toString() + u'/'
        + QString::fromLatin1(text.toUtf8().toBase64(qrIdEncoding));
}

std::optional<QString> QrImageProvider::textOf(const QString& id)
{
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        id.toLatin1(), qrIdEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QString::fromUtf8(decoded.decoded);
}

QImage QrImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const std::optional<QString> text = textOf(id);
    const std::optional<QrCode> code = text ? QrCode::encode(*text) : std::nullopt;
    if (!code) {
        if (size)
            *size = QSize();
        return {};
    }
    const int asked = std::max(requestedSize.width(), requestedSize.height());
    const QImage image = code->render(asked > 0 ? std::min(asked, 4096) : QrCode::defaultSide);
    if (size)
        *size = image.size();
    return image;
}

} // namespace korvane
