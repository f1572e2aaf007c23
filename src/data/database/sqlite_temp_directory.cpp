#include "data/database/sqlite_temp_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QMutex s_mutex;
    QString s_folder;
    bool s_done = false;

    // The folder exists (made here when missing), is a real directory owned by this user, and
    // no one else may enter it.
    bool makePrivateFolder(const QString& folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        // Opened without following a link, so the checks and the mode change apply to the
        // folder itself and not to whatever a link planted in its place points at.
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat status { };
        bool usable
            = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
        if (usable && (status.st_mode & 077) != 0)
            usable = ::fchmod(fd, 0700) == 0;
        ::close(fd);
        return usable;
    }

    // A new folder with a unique name beside `folder`, made 0700 by mkdtemp.
    QString makeUniqueFolder(const QString& folder)
    {
        QByteArray pattern = QFile::encodeName(folder) + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return {};
        return QFile::decodeName(pattern);
    }

} // namespace

QString SqliteTempDirectory::defaultFolder()
{
    return QDir::tempPath() + u"/korvane-mesh-"_s + QString::number(::geteuid());
}

QString SqliteTempDirectory::ensure(const QString& folder)
{
    const QMutexLocker lock(&s_mutex);
    if (s_done)
        return s_folder;
    s_done = true;
    const QString chosen = preparePrivateFolder(folder);
    if (chosen.isEmpty())
        return {};
    // SQLite keeps the string and frees it itself only when the variable is set again, which
    // never happens here; it lives for the whole process.
    sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(chosen).constData());
    s_folder = chosen;
    return s_folder;
}

QString SqliteTempDirectory::preparePrivateFolder(const QString& folder)
{
    const QString wanted = QDir::cleanPath(QDir(folder).absolutePath());
    QDir().mkpath(QFileInfo(wanted).absolutePath());
    if (makePrivateFolder(wanted))
        return wanted;
    return makeUniqueFolder(wanted);
}

QString SqliteTempDirectory::current()
{
    const QMutexLocker lock(&s_mutex);
    return s_folder;
}

} // namespace korvane
