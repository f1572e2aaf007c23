#include "core/tiles/tile_cache_files.h"

#include "support/file_permission_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    constexpr qint64 MiB = 1048576;
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

    // A file of `size` bytes (sparse, so hundreds of MiB cost no disk) last modified at `modified`.
    void makeFile(const QString& path, qint64 size, const QDateTime& modified)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        file.close();
        const qint64 ms = modified.toMSecsSinceEpoch();
        const timespec stamp { static_cast<time_t>(ms / 1000),
            static_cast<long>(ms % 1000) * 1000000 };
        const timespec times[2] = { stamp, stamp };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }

    QDateTime daysAgo(int days) { return now.addDays(-days); }

    struct Tree {
        QTemporaryDir dir;
        QString root = dir.path() + u"/tiles"_s;
        QString path(const QString& relative) const { return root + u'/' + relative; }
        bool has(const QString& relative) const { return QFileInfo::exists(path(relative)); }
    };

    TEST(TileCacheFiles, FormatBytes)
    {
        const std::array<std::pair<qint64, const char16_t*>, 9> cases { {
            { 0, u"0 КБ" },
            { 511, u"0 КБ" },
            { 512, u"1 КБ" },
            { 1048575, u"1024 КБ" },
            { 1048576, u"1,0 МБ" },
            { 1572864, u"1,5 МБ" },
            { 1310720, u"1,3 МБ" },
            { 314572800, u"300,0 МБ" },
            { 5368709120, u"5120,0 МБ" },
        } };
        for (const auto& [bytes, text] : cases) {
            SCOPED_TRACE(bytes);
            EXPECT_EQ(formatBytes(bytes), QString::fromUtf16(text));
        }
    }

    TEST(TileCacheFiles, TrimDeletesOldestFirstUntilTheLimit)
    {
        struct File {
            const char16_t* path;
            qint64 size;
            int ageDays;
        };
        struct Case {
            const char* name;
            std::vector<File> files;
            qint64 freed;
            std::vector<const char16_t*> left;
        };
        const std::vector<Case> cases = {
            { "exactly the limit stays untouched",
                { { u"common/a", 100 * MiB, 9 }, { u"carto/b", 100 * MiB, 8 },
                    { u"common/c/d", 100 * MiB, 7 } },
                0, { u"common/a", u"carto/b", u"common/c/d" } },
            { "one byte more deletes the oldest file only",
                { { u"common/new", 300 * MiB - 1023, 1 }, { u"carto/old", 1024, 5 } }, 1024,
                { u"common/new" } },
            { "both parts count, oldest of either goes first",
                { { u"carto/b", 10 * MiB, 5 }, { u"common/a", 15 * MiB, 4 },
                    { u"carto/d", 10 * MiB, 3 }, { u"common/x/c", 295 * MiB, 1 } },
                35 * MiB, { u"common/x/c" } },
            { "a folder below the limit", { { u"common/a", 1, 400 } }, 0, { u"common/a" } },
            { "no files", {}, 0, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Tree tree;
            for (const File& file : c.files)
                makeFile(
                    tree.path(QString::fromUtf16(file.path)), file.size, daysAgo(file.ageDays));
            EXPECT_EQ(trimTileCache(tree.root), c.freed);
            for (const File& file : c.files) {
                const bool kept = std::find_if(c.left.begin(), c.left.end(), [&](auto p) {
                    return QString::fromUtf16(p) == QString::fromUtf16(file.path);
                }) != c.left.end();
                EXPECT_EQ(tree.has(QString::fromUtf16(file.path)), kept)
                    << QString::fromUtf16(file.path).toStdString();
            }
            EXPECT_LE(tileCacheSize(tree.root), tileCacheLimit);
        }
    }

    TEST(TileCacheFiles, MissingFolderIsEmpty)
    {
        Tree tree;
        EXPECT_EQ(tileCacheSize(tree.root), 0);
        EXPECT_EQ(trimTileCache(tree.root), 0);
        EXPECT_EQ(dropOlderThan(tree.root + u"/carto"_s), 0);
        EXPECT_TRUE(clearTileCache(tree.root));
    }

    TEST(TileCacheFiles, DropOlderThanKeepsCartoTilesOfTwentyNineDays)
    {
        Tree tree;
        makeFile(tree.path(u"carto/ab/29.tile"_s), 2900, daysAgo(29));
        makeFile(tree.path(u"carto/cd/31.tile"_s), 3100, daysAgo(31));
        makeFile(tree.path(u"carto/30.tile"_s), 3000, now.addSecs(-30 * 86400 - 1));
        makeFile(tree.path(u"common/400.tile"_s), 4000, daysAgo(400));
        EXPECT_EQ(dropOlderThan(tree.path(u"carto"_s), cartoTileMaxAge, now), 6100);
        EXPECT_TRUE(tree.has(u"carto/ab/29.tile"_s));
        EXPECT_FALSE(tree.has(u"carto/cd/31.tile"_s));
        EXPECT_FALSE(tree.has(u"carto/30.tile"_s));
        EXPECT_TRUE(tree.has(u"common/400.tile"_s));
        // Without a time, the age counts from the real now.
        const QDateTime realNow = QDateTime::currentDateTimeUtc();
        makeFile(tree.path(u"now/29.tile"_s), 29, realNow.addDays(-29));
        makeFile(tree.path(u"now/31.tile"_s), 31, realNow.addDays(-31));
        EXPECT_EQ(dropOlderThan(tree.path(u"now"_s)), 31);
        EXPECT_TRUE(tree.has(u"now/29.tile"_s));
    }

    TEST(TileCacheFiles, SymbolicLinksAreNeitherFollowedNorCounted)
    {
        Tree tree;
        QTemporaryDir outside;
        makeFile(outside.path() + u"/precious.bin"_s, 400 * MiB, daysAgo(900));
        makeFile(outside.path() + u"/folder/photo.jpg"_s, 50 * MiB, daysAgo(900));
        makeFile(tree.path(u"common/tile"_s), 1000, daysAgo(1));
        ASSERT_TRUE(QDir().mkpath(tree.path(u"carto"_s)));
        ASSERT_TRUE(
            QFile::link(outside.path() + u"/precious.bin"_s, tree.path(u"common/file-link"_s)));
        ASSERT_TRUE(QFile::link(outside.path() + u"/folder"_s, tree.path(u"carto/folder-link"_s)));

        EXPECT_EQ(tileCacheSize(tree.root), 1000);
        EXPECT_EQ(trimTileCache(tree.root, 0), 1000);
        EXPECT_EQ(dropOlderThan(tree.root, 1s, now), 0);
        EXPECT_TRUE(QFileInfo::exists(outside.path() + u"/precious.bin"_s));
        EXPECT_TRUE(QFileInfo::exists(outside.path() + u"/folder/photo.jpg"_s));

        EXPECT_TRUE(clearTileCache(tree.root));
        EXPECT_FALSE(QFileInfo(tree.root).exists());
        EXPECT_EQ(QFileInfo(outside.path() + u"/precious.bin"_s).size(), 400 * MiB);
        EXPECT_TRUE(QFileInfo::exists(outside.path() + u"/folder/photo.jpg"_s));
    }

    TEST(TileCacheFiles, ATileFolderThatIsALinkIsEmptiedNotRemoved)
    {
        QTemporaryDir real;
        QTemporaryDir parent;
        const QString root = parent.path() + u"/tiles"_s;
        ASSERT_TRUE(QFile::link(real.path(), root));
        makeFile(real.path() + u"/common/a.tile"_s, 3000, daysAgo(1));
        QTemporaryDir outside;
        makeFile(outside.path() + u"/keep"_s, 10, daysAgo(1));
        ASSERT_TRUE(QFile::link(outside.path(), real.path() + u"/out"_s));

        EXPECT_EQ(tileCacheSize(root), 3000);
        EXPECT_TRUE(clearTileCache(root));
        EXPECT_TRUE(QFileInfo(root).isSymLink());
        EXPECT_TRUE(
            QDir(real.path())
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        EXPECT_TRUE(QFileInfo::exists(outside.path() + u"/keep"_s));
    }

    // Runs with the permission checks in force even for root; the folders get their modes back
    // before the temporary tree is removed.
    struct LockedTree : Tree {
        QStringList locked;
        void lock(const QString& relative, QFile::Permissions permissions)
        {
            locked << path(relative);
            ASSERT_TRUE(QFile::setPermissions(path(relative), permissions));
        }
        ~LockedTree()
        {
            for (const QString& folder : locked)
                QFile::setPermissions(
                    folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    };

    TEST(TileCacheFiles, AnUndeletableFileIsSkippedAndStillCounts)
    {
        LockedTree tree;
        makeFile(tree.path(u"common/locked/oldest"_s), 10 * MiB, daysAgo(9));
        makeFile(tree.path(u"carto/older"_s), 10 * MiB, daysAgo(8));
        makeFile(tree.path(u"common/newest"_s), 300 * MiB, daysAgo(1));
        tree.lock(u"common/locked"_s, QFile::ReadOwner | QFile::ExeOwner);
        test::EnforcedFilePermissions enforced;
        ASSERT_TRUE(enforced.isActive());

        // The locked 10 MiB still count, so the newest file has to go as well.
        EXPECT_EQ(trimTileCache(tree.root), 310 * MiB);
        EXPECT_TRUE(tree.has(u"common/locked/oldest"_s));
        EXPECT_FALSE(tree.has(u"carto/older"_s));
        EXPECT_FALSE(tree.has(u"common/newest"_s));
        EXPECT_EQ(dropOlderThan(tree.root, 1s, now), 0);
    }

    TEST(TileCacheFiles, AnUnreadableFolderStopsTheCleanUpsButNotTheMeasure)
    {
        LockedTree tree;
        makeFile(tree.path(u"common/open/a"_s), 200 * MiB, daysAgo(40));
        makeFile(tree.path(u"carto/closed/b"_s), 200 * MiB, daysAgo(40));
        tree.lock(u"carto/closed"_s, {});
        test::EnforcedFilePermissions enforced;
        ASSERT_TRUE(enforced.isActive());

        EXPECT_EQ(tileCacheSize(tree.root), 200 * MiB);
        EXPECT_EQ(trimTileCache(tree.root), 0);
        EXPECT_EQ(dropOlderThan(tree.root, cartoTileMaxAge, now), 0);
        EXPECT_TRUE(tree.has(u"common/open/a"_s));
    }

} // namespace
} // namespace korvane
