#include "core/tiles/tile_disk_cache.h"

#include "core/tiles/tile_cache_files.h"
#include "core/tiles/tile_servers.h"

#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr QByteArrayView magic = "KVTILE1\n";
    constexpr qsizetype lengthSize = 4;
    // Far more than the few validators a header holds; anything bigger is a damaged file.
    constexpr quint32 maxHeaderSize = 16 * 1024;

    // The cache key: the address as it may be logged, so the access key never reaches the disk.
    QString keyText(const QUrl& url) { return redactedTileUrl(url); }

    QByteArray encodeHeader(const QUrl& url, const TileCachePolicy& policy)
    {
        QCborMap map;
        map.insert(u"url"_s, keyText(url));
        if (policy.freshUntil.isValid())
            map.insert(u"freshUntil"_s, policy.freshUntil.toMSecsSinceEpoch());
        if (!policy.etag.isEmpty())
            map.insert(u"etag"_s, policy.etag);
        if (!policy.lastModified.isEmpty())
            map.insert(u"lastModified"_s, policy.lastModified);
        return map.toCborValue().toCbor();
    }

    // The entry in the bytes of a file, or none when they are not one for this address.
    std::optional<TileCacheEntry> decode(const QByteArray& bytes, const QUrl& url)
    {
        if (!bytes.startsWith(magic) || bytes.size() < magic.size() + lengthSize)
            return std::nullopt;
        const auto headerSize = qFromBigEndian<quint32>(bytes.constData() + magic.size());
        const qsizetype headerStart = magic.size() + lengthSize;
        if (headerSize > maxHeaderSize || headerStart + headerSize > bytes.size())
            return std::nullopt;
        const QCborValue header = QCborValue::fromCbor(bytes.mid(headerStart, headerSize));
        const QCborMap map = header.toMap();
        if (!header.isMap() || map.value(u"url"_s).toString() != keyText(url))
            return std::nullopt;
        TileCacheEntry entry;
        entry.body = bytes.mid(headerStart + headerSize);
        if (const QCborValue until = map.value(u"freshUntil"_s); until.isInteger())
            entry.policy.freshUntil = QDateTime::fromMSecsSinceEpoch(until.toInteger(), Qt::UTC);
        entry.policy.etag = map.value(u"etag"_s).toByteArray();
        entry.policy.lastModified = map.value(u"lastModified"_s).toByteArray();
        return entry;
    }

    bool setModified(const QString& path, const QDateTime& time)
    {
        const qint64 ms = time.toMSecsSinceEpoch();
        const timespec stamp { static_cast<time_t>(ms / 1000),
            static_cast<long>(ms % 1000) * 1000000 };
        const timespec times[2] = { stamp, stamp };
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }

} // namespace

TileDiskCache::TileDiskCache(QString folder, std::chrono::seconds staleLimit)
    : m_folder(std::move(folder))
    , m_staleLimit(staleLimit)
{
}

QString TileDiskCache::entryPath(const QUrl& url) const
{
    const QByteArray hash
        = QCryptographicHash::hash(keyText(url).toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_folder + u'/' + QLatin1StringView(hash.left(2)) + u'/' + QLatin1StringView(hash.mid(2))
        + u".tile"_s;
}

std::optional<TileCacheEntry> TileDiskCache::find(const QUrl& url, const QDateTime& now) const
{
    const QString path = entryPath(url);
    QFile file(path);
    // Entries are small; a symbolic link planted in the folder is not read through.
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QDateTime storedAt = info.lastModified().toUTC();
    if (storedAt.secsTo(now) > m_staleLimit.count()) {
        file.remove();
        return std::nullopt;
    }
    auto entry = decode(file.readAll(), url);
    if (!entry) {
        file.remove();
        return std::nullopt;
    }
    entry->storedAt = storedAt;
    return entry;
}

bool TileDiskCache::store(const QUrl& url, const QByteArray& body, const TileCachePolicy& policy,
    const QDateTime& now) const
{
    const QString path = entryPath(url);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    const QByteArray header = encodeHeader(url, policy);
    QByteArray length(lengthSize, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(header.size()), length.data());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(magic.data(), magic.size());
    file.write(length);
    file.write(header);
    file.write(body);
    // The age limits and the trim go by modification time, which must follow the fetcher's clock.
    return file.commit() && setModified(path, now);
}

void TileDiskCache::remove(const QUrl& url) const { QFile::remove(entryPath(url)); }

qint64 TileDiskCache::dropExpired(const QDateTime& now) const
{
    return dropOlderThan(m_folder, m_staleLimit, now);
}

} // namespace korvane
