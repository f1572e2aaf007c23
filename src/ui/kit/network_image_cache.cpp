#include "ui/kit/network_image_cache.h"

#include "core/common/error.h"
#include "core/common/http_exchange.h"
#include "core/images/picture_file.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // A JPEG without its end-of-image marker was cut short: the decoder would fill the missing
    // rows with grey and call it a success. Some cameras append data after the marker, so it is
    // looked for near the end rather than at the very end.
    bool netImageJpegComplete(const QByteArray& bytes)
    {
        constexpr qsizetype trailerRoom = 64 * 1024;
        const qsizetype from = std::max<qsizetype>(0, bytes.size() - trailerRoom);
        return QByteArrayView(bytes).sliced(from).lastIndexOf(QByteArrayView("\xFF\xD9", 2)) >= 0;
    }

    bool netImageSameOrigin(const QUrl& a, const QUrl& b)
    {
        return b.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0
            && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
    }

} // namespace

NetworkImageCache::NetworkImageCache(ImageHosts hosts, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_hosts(std::move(hosts))
    , m_clock(clock)
{
}

NetworkImageCache::~NetworkImageCache() = default;

QString NetworkImageCache::unavailableText() { return u"Картинка недоступна"_s; }

QString NetworkImageCache::keyOf(const QUrl& link, int width)
{
    return QString::number(width) + u'/' + link.toString(QUrl::FullyEncoded);
}

QString NetworkImageCache::sourceFor(const QUrl& link, int width)
{
    return u"image://netimage/"_s + keyOf(link, width);
}

bool NetworkImageCache::parseId(const QString& id, QUrl* link, int* width)
{
    const qsizetype slash = id.indexOf(u'/');
    if (slash <= 0)
        return false;
    bool ok = false;
    const int parsed = id.left(slash).toInt(&ok);
    if (!ok || parsed < 0 || parsed > 8192)
        return false;
    const QUrl url(id.mid(slash + 1), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    *link = url;
    *width = parsed;
    return true;
}

bool NetworkImageCache::contains(const QUrl& link, int width) const
{
    return m_index.contains(keyOf(link, width));
}

void NetworkImageCache::request(const QUrl& link, int width, Callback done)
{
    // Only what the chat would show as a picture link is ever fetched.
    const std::optional<QUrl> preview = imagePreview(link, m_hosts);
    if (!preview || *preview != link || width < 0) {
        done({}, unavailableText());
        return;
    }
    const QString key = keyOf(link, width);
    if (const auto found = m_index.constFind(key); found != m_index.cend()) {
        m_entries.splice(m_entries.begin(), m_entries, *found);
        done(m_entries.front().image, {});
        return;
    }
    QList<Callback>& waiting = m_waiting[key];
    waiting.append(std::move(done));
    if (waiting.size() == 1)
        fetch(link, width, key);
}

void NetworkImageCache::evict(const QUrl& link, int width)
{
    const auto found = m_index.find(keyOf(link, width));
    if (found == m_index.end())
        return;
    m_bytes -= (*found)->image.sizeInBytes();
    m_entries.erase(*found);
    m_index.erase(found);
}

QNetworkAccessManager& NetworkImageCache::manager()
{
    if (!m_manager)
        m_manager = std::make_unique<QNetworkAccessManager>();
    return *m_manager;
}

QCoro::Task<void> NetworkImageCache::fetch(QUrl link, int width, QString key)
{
    const QPointer<NetworkImageCache> guard(this);
    QNetworkRequest request(link);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    QNetworkReply* reply = manager().get(request);
    connect(reply, &QNetworkReply::redirected, reply, [reply, link](const QUrl& target) {
        if (netImageSameOrigin(link, link.resolved(target)))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    QImage image;
    QString error;
    try {
        auto exchange = runHttpExchange(
            reply, m_clock, fetchTimeLimit, maxDownloadBytes, unavailableText());
        HttpResponse response = co_await std::move(exchange);
        if (response.status != 200) {
            error = unavailableText();
        } else {
            QFuture<Decoded> decoding = QtConcurrent::run(
                [bytes = std::move(response.body), width] { return decode(bytes, width); });
            Decoded decoded = co_await decoding;
            image = std::move(decoded.image);
            error = std::move(decoded.error);
        }
    } catch (...) {
        error = errorMessage(std::current_exception());
    }
    if (!guard)
        co_return;
    finish(key, image, error);
}

void NetworkImageCache::finish(const QString& key, const QImage& image, const QString& error)
{
    if (error.isEmpty() && !image.isNull())
        insert(key, image);
    const QList<Callback> waiting = m_waiting.take(key);
    for (const Callback& done : waiting)
        done(image, error.isEmpty() && image.isNull() ? unavailableText() : error);
}

void NetworkImageCache::insert(const QString& key, const QImage& image)
{
    if (const auto found = m_index.find(key); found != m_index.end()) {
        m_bytes -= (*found)->image.sizeInBytes();
        m_entries.erase(*found);
        m_index.erase(found);
    }
    m_entries.push_front({ key, image });
    m_index.insert(key, m_entries.begin());
    m_bytes += image.sizeInBytes();
    // The newest entry stays even when it alone passes the cap: it is on screen.
    while (m_bytes > maxCacheBytes && m_entries.size() > 1) {
        m_bytes -= m_entries.back().image.sizeInBytes();
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
}

NetworkImageCache::Decoded NetworkImageCache::decode(const QByteArray& bytes, int width)
{
    const std::optional<PictureFile::Format> format
        = PictureFile::sniff(QByteArrayView(bytes).first(std::min(bytes.size(), PictureFile::headerBytes)));
    if (!format)
        return { {}, unavailableText() };
    if (*format == PictureFile::Format::jpeg && !netImageJpegComplete(bytes))
        return { {}, unavailableText() };
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(decodeLimitMb);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
        return { {}, unavailableText() };
    if (width > 0 && size.width() > width) {
        const int height = std::max(1, int(std::lround(double(size.height()) * width / size.width())));
        reader.setScaledSize(QSize(width, height));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return { {}, unavailableText() };
    return { std::move(image), {} };
}

} // namespace korvane
