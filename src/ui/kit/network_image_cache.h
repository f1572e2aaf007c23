#pragma once

#include "core/async/clock.h"
#include "core/geo/links.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <list>
#include <memory>

class QNetworkAccessManager;

namespace korvane {

// The chat's pictures from the two image hosts, fetched, decoded and kept in memory. Only a link
// that imagePreview() gives for the configured hosts is ever fetched: https, on one of the hosts,
// with an image path. The download stops at maxDownloadBytes and after fetchTimeLimit; a redirect
// is followed only to https on the same host and port. Bytes are decoded on a worker thread with
// a cap on the decoder's allocation, so a picture whose header claims gigantic dimensions never
// gets its memory. Decoded images are kept per link and decode width (0: the picture's own size),
// least recently used first out beyond maxCacheBytes; several requests of one entry share one
// fetch. Lives on the UI thread; the QML image provider reaches it from its loader thread.
class KORVANE_APP_EXPORT NetworkImageCache : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxDownloadBytes = 10LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds fetchTimeLimit { 30000 };
    static constexpr qint64 maxCacheBytes = 96LL * 1024 * 1024;
    // The decoder's allocation limit, in MiB, and the most pixels a header may claim.
    static constexpr int decodeLimitMb = 128;
    static constexpr qint64 maxPixels = 40'000'000;
    // The decode width of chat thumbnails.
    static constexpr int thumbWidth = 720;

    // What a decode gave: the image, or the reason there is none.
    struct Decoded {
        QImage image;
        QString error;
    };
    using Callback = std::function<void(const QImage& image, const QString& error)>;

    NetworkImageCache(ImageHosts hosts, Clock& clock, QObject* parent = nullptr);
    ~NetworkImageCache() override;

    const ImageHosts& hosts() const { return m_hosts; }

    // Calls `done` (on this thread, possibly before returning) with the picture at `link`
    // decoded at `width` (0: its own size), or with the error that stopped it.
    void request(const QUrl& link, int width, Callback done);
    // Forgets the entry, so that its next request fetches again.
    void evict(const QUrl& link, int width);
    bool contains(const QUrl& link, int width) const;
    qint64 bytes() const { return m_bytes; }

    // The image source of a QML Image for the entry ("image://netimage/<width>/<link>").
    static QString sourceFor(const QUrl& link, int width);
    // The link and width of an image provider id ("<width>/<encoded link>"); false when it is
    // not one.
    static bool parseId(const QString& id, QUrl* link, int* width);

    // Decodes picture bytes, scaled down to `width` when wider (0: own size). Pure, any thread.
    static Decoded decode(const QByteArray& bytes, int width);

    static QString unavailableText();

private:
    struct Entry {
        QString key;
        QImage image;
    };

    static QString keyOf(const QUrl& link, int width);
    QCoro::Task<void> fetch(QUrl link, int width, QString key);
    void finish(const QString& key, const QImage& image, const QString& error);
    void insert(const QString& key, const QImage& image);
    QNetworkAccessManager& manager();

    ImageHosts m_hosts;
    Clock& m_clock;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Most recently used first.
    std::list<Entry> m_entries;
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_bytes = 0;
    QHash<QString, QList<Callback>> m_waiting;
};

} // namespace korvane
