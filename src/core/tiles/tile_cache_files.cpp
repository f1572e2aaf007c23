#include "core/tiles/tile_cache_files.h"

#include "core/common/number_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    struct CacheFile {
        std::string path;
        qint64 size = 0;
        qint64 modifiedNs = 0;
    };

    struct Listing {
        std::vector<CacheFile> files;
        // False when a folder or a file's status could not be read.
        bool complete = true;
    };

    struct DirCloser {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    using DirHandle = std::unique_ptr<DIR, DirCloser>;

    // Opens a folder below the root without following a link that replaced it after listing.
    DirHandle openFolder(const std::string& path, bool followLink)
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0)
            return nullptr;
        DIR* dir = ::fdopendir(fd);
        if (!dir)
            ::close(fd);
        return DirHandle(dir);
    }

    // Every regular file below `folder`, with one status call per entry. Links are listed by
    // nobody and followed never; only the root itself may be one.
    Listing listFiles(const QString& folder)
    {
        Listing listing;
        const std::string root = QFile::encodeName(folder).toStdString();
        struct stat rootStatus { };
        if (::stat(root.c_str(), &rootStatus) != 0) {
            listing.complete = errno == ENOENT;
            return listing;
        }
        if (!S_ISDIR(rootStatus.st_mode)) {
            listing.complete = false;
            return listing;
        }
        std::vector<std::string> pending { root };
        bool atRoot = true;
        while (!pending.empty()) {
            const std::string path = std::move(pending.back());
            pending.pop_back();
            DirHandle dir = openFolder(path, std::exchange(atRoot, false));
            if (!dir) {
                if (errno != ENOENT) // gone since it was listed
                    listing.complete = false;
                continue;
            }
            const int dirFd = ::dirfd(dir.get());
            errno = 0;
            while (const dirent* entry = ::readdir(dir.get())) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                struct stat status { };
                if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT)
                        listing.complete = false;
                    errno = 0;
                    continue;
                }
                std::string child = path;
                child += '/';
                child += name;
                if (S_ISDIR(status.st_mode))
                    pending.push_back(std::move(child));
                else if (S_ISREG(status.st_mode))
                    listing.files.push_back({ std::move(child), static_cast<qint64>(status.st_size),
                        static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000
                            + status.st_mtim.tv_nsec });
                errno = 0;
            }
            if (errno != 0)
                listing.complete = false;
        }
        return listing;
    }

    bool removeFile(const CacheFile& file)
    {
        // unlink never follows a link, so a file swapped for one since the listing is safe.
        return ::unlink(file.path.c_str()) == 0 || errno == ENOENT;
    }

} // namespace

qint64 tileCacheSize(const QString& folder)
{
    qint64 total = 0;
    for (const CacheFile& file : listFiles(folder).files)
        total += file.size;
    return total;
}

QString formatBytes(qint64 bytes)
{
    constexpr qint64 mebibyte = 1048576;
    if (bytes >= mebibyte)
        return formatDecimal(static_cast<double>(bytes) / mebibyte, 1, u',') + u" МБ"_s;
    return QString::number(std::llround(static_cast<double>(bytes) / 1024.0)) + u" КБ"_s;
}

qint64 dropOlderThan(const QString& folder, std::chrono::seconds maxAge, const QDateTime& now)
{
    const Listing listing = listFiles(folder);
    if (!listing.complete)
        return 0;
    const qint64 cutoffNs
        = (now.toMSecsSinceEpoch()
              - std::chrono::duration_cast<std::chrono::milliseconds>(maxAge).count())
        * 1000000;
    qint64 freed = 0;
    for (const CacheFile& file : listing.files) {
        if (file.modifiedNs < cutoffNs && removeFile(file))
            freed += file.size;
    }
    return freed;
}

qint64 dropOlderThan(const QString& folder) { return dropOlderThan(folder, cartoTileMaxAge); }

qint64 trimTileCache(const QString& folder, qint64 limit)
{
    Listing listing = listFiles(folder);
    if (!listing.complete)
        return 0;
    qint64 total = 0;
    for (const CacheFile& file : listing.files)
        total += file.size;
    if (total <= limit)
        return 0;
    std::vector<CacheFile>& files = listing.files;
    std::sort(files.begin(), files.end(),
        [](const CacheFile& a, const CacheFile& b) { return a.modifiedNs < b.modifiedNs; });
    qint64 freed = 0;
    for (const CacheFile& file : files) {
        if (total <= limit)
            break;
        if (removeFile(file)) {
            total -= file.size;
            freed += file.size;
        }
    }
    return freed;
}

bool clearTileCache(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isSymLink())
        return !info.exists() || QDir(folder).removeRecursively();
    if (!info.isDir()) // a link to a file or a dangling one: the link is all there is to drop
        return QFile::remove(folder);
    bool ok = true;
    const auto entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // QDir::removeRecursively removes links below it without following them.
        ok = (entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                  : QFile::remove(entry.filePath()))
            && ok;
    }
    return ok;
}

} // namespace korvane
