/*
 * Wraps POSIX file calls so that new files are created exclusively with owner-only mode and
 * failures become FileError carrying errno. Writing and copying follow one path: open a new file,
 * write it fully, flush it, close it, and unlink it if any of those steps fails. A caller can
 * therefore build a file under a temporary name and then put it in place with replace(). Reads and
 * writes cut short by a signal are retried.
 */
#include "data/nodedb/private_files.h"

#include "core/common/file_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

    // A file descriptor closed when it goes out of scope.
    class Descriptor {
    public:
        explicit Descriptor(int fd)
            : m_fd(fd)
        {
        }
        ~Descriptor()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        // Two owners of one descriptor would close it twice, and the second close could hit an
        // unrelated file that had been given the same number.
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;

        int get() const { return m_fd; }
        // Closes now, reporting the result (a delayed write error can surface here).
        int close() { return ::close(std::exchange(m_fd, -1)); }

    private:
        // Negative when the open failed or after close(), and the destructor then does nothing.
        // close() resets it before the call, so a close that reports an error is not tried again.
        int m_fd;
    };

    // O_EXCL makes the open fail when anything is at the path, a link included, so an existing
    // file is never truncated or reused with its old mode. O_CLOEXEC keeps the descriptor from
    // programs the process starts.
    constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

    void writeAll(int fd, const char* data, qint64 length, const QString& path)
    {
        while (length > 0) {
            const ssize_t written = ::write(fd, data, size_t(length));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError::fromErrno(u"Не удалось записать файл"_s, path, errno);
            }
            // write() may take only part of the data: if 4 of 10 bytes went out, the next round
            // starts at the fifth byte with 6 left.
            data += written;
            length -= written;
        }
    }

    // Makes a rename in `folder` survive a crash; a folder that cannot be flushed only loses
    // that guarantee.
    void flushFolder(const QString& folder)
    {
        const Descriptor fd(
            ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() >= 0)
            ::fsync(fd.get());
    }

} // namespace

bool PrivateFiles::exists(const QString& path)
{
    struct stat status { };
    // lstat() looks at the link itself, so a link whose target is gone still counts as existing.
    if (::lstat(nativePath(path).constData(), &status) == 0)
        return true;
    // ENOTDIR means that a parent in the path is not a folder, so nothing can be there. Other
    // errors, such as a denied permission, leave the answer unknown and are thrown rather than
    // taken for absence.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throw FileError::fromErrno(u"Не удалось проверить файл"_s, path, errno);
}

qint64 PrivateFiles::size(const QString& path)
{
    struct stat status { };
    if (::lstat(nativePath(path).constData(), &status) != 0)
        throw FileError::fromErrno(u"Не удалось узнать размер файла"_s, path, errno);
    return qint64(status.st_size);
}

void PrivateFiles::remove(const QString& path)
{
    if (::unlink(nativePath(path).constData()) != 0)
        throw FileError::fromErrno(u"Не удалось удалить файл"_s, path, errno);
}

void PrivateFiles::createEmpty(const QString& path)
{
    Descriptor fd(::open(nativePath(path).constData(), createFlags, 0600));
    if (fd.get() < 0)
        throw FileError::fromErrno(u"Не удалось создать файл"_s, path, errno);
    // Closed by hand because the destructor would drop an error reported by close().
    if (fd.close() != 0)
        throw FileError::fromErrno(u"Не удалось создать файл"_s, path, errno);
}

void PrivateFiles::write(const QString& path, const QByteArray& bytes)
{
    Descriptor fd(::open(nativePath(path).constData(), createFlags, 0600));
    if (fd.get() < 0)
        throw FileError::fromErrno(u"Не удалось создать файл"_s, path, errno);
    // Entered only after the open succeeded, so the clean-up below unlinks a file made here and
    // never one that was there before.
    try {
        writeAll(fd.get(), bytes.constData(), bytes.size(), path);
        // The flush comes first, so success means the data was handed to the disk. If it fails,
        // close() is skipped and the destructor closes the descriptor.
        if (::fsync(fd.get()) != 0 || fd.close() != 0)
            throw FileError::fromErrno(u"Не удалось записать файл"_s, path, errno);
    } catch (...) {
        ::unlink(nativePath(path).constData());
        throw;
    }
}

QByteArray PrivateFiles::read(const QString& path)
{
    const Descriptor fd(::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileError::fromErrno(u"Не удалось прочитать файл"_s, path, errno);
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        throw FileError::fromErrno(u"Не удалось прочитать файл"_s, path, errno);
    // Read into a buffer of the length known now; whatever follows (a file that grew meanwhile)
    // is appended, so a large file is never held twice.
    const auto known = qsizetype(status.st_size);
    QByteArray bytes(known, Qt::Uninitialized);
    qsizetype filled = 0;
    char more[16 * 1024];
    for (;;) {
        // For a known length of 100, reads of 60 and 40 fill the buffer in place; the next goes to
        // `more` and normally returns 0, the end. A file reported as 0 bytes long is read through
        // `more` from the start.
        const bool inPlace = filled < known;
        char* target = inPlace ? bytes.data() + filled : more;
        const size_t room = inPlace ? size_t(known - filled) : sizeof more;
        const ssize_t got = ::read(fd.get(), target, room);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(u"Не удалось прочитать файл"_s, path, errno);
        }
        if (got == 0)
            break;
        if (inPlace)
            filled += got;
        else
            bytes.append(more, got);
    }
    // The file became shorter after its length was taken; without the cut the tail would be
    // uninitialized memory.
    if (filled < known)
        bytes.truncate(filled);
    return bytes;
}

QByteArray PrivateFiles::readHead(const QString& path, qint64 length)
{
    const Descriptor fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileError::fromErrno(u"Не удалось прочитать файл"_s, path, errno);
    QByteArray head(qsizetype(length), Qt::Uninitialized);
    qsizetype filled = 0;
    // One read may return less than asked, so it repeats until the head is full or the file ends;
    // a shorter file gives a shorter result. `length` must not be negative.
    while (filled < head.size()) {
        const ssize_t got = ::read(fd.get(), head.data() + filled, size_t(head.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(u"Не удалось прочитать файл"_s, path, errno);
        }
        if (got == 0)
            break;
        filled += got;
    }
    head.truncate(filled);
    return head;
}

void PrivateFiles::copyIn(const QString& from, const QString& to)
{
    // Opened before the target, so an unreadable source fails before anything is created at `to`.
    const Descriptor source(::open(nativePath(from).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        throw FileError::fromErrno(u"Не удалось прочитать файл"_s, from, errno);
    Descriptor target(::open(nativePath(to).constData(), createFlags, 0600));
    if (target.get() < 0)
        throw FileError::fromErrno(u"Не удалось создать файл"_s, to, errno);
    try {
        std::vector<char> buffer(std::size_t(256) * 1024);
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError::fromErrno(u"Не удалось прочитать файл"_s, from, errno);
            }
            if (got == 0)
                break;
            // Only the `got` bytes just read are valid; the rest of the buffer may hold data of an
            // earlier round.
            writeAll(target.get(), buffer.data(), got, to);
        }
        if (::fsync(target.get()) != 0 || target.close() != 0)
            throw FileError::fromErrno(u"Не удалось записать файл"_s, to, errno);
    } catch (...) {
        ::unlink(nativePath(to).constData());
        throw;
    }
}

void PrivateFiles::replace(const QString& from, const QString& to)
{
    // rename() works only within one file system, so the temporary file has to be on the same one
    // as its destination. Only this one file moves, not any companions of a database.
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0)
        throw FileError::fromErrno(u"Не удалось заменить файл"_s, to, errno);
    flushFolder(QFileInfo(to).absolutePath());
}

} // namespace korvane
