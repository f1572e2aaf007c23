#include "core/diagnostics/journal_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>

#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Makes `path` (a folder or a file) accessible to its owner only, as the databases are: the
    // journal names radios, hosts and channels. Leaves a missing path alone.
    void keepPrivate(const QString& path)
    {
        struct stat status { };
        const QByteArray native = QFile::encodeName(path);
        if (::stat(native.constData(), &status) == 0 && (status.st_mode & 077) != 0)
            ::chmod(native.constData(), status.st_mode & 07700);
    }

    // Creates `folder` (0700) with its missing parents.
    bool makePrivateFolder(const QString& folder)
    {
        const QString parent = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        keepPrivate(folder);
        return QFileInfo(folder).isDir();
    }

    // Appends `bytes` to `path`, creating it readable by the owner only (0600).
    void appendPrivate(const QString& path, const QByteArray& bytes)
    {
        const int fd = ::open(
            QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        struct stat status { };
        if (::fstat(fd, &status) == 0 && (status.st_mode & 077) != 0)
            ::fchmod(fd, status.st_mode & 07700);
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n
                = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        ::close(fd);
    }

    // Appends `text` to the current file, rotating it first when it would pass the limit.
    // Failures are dropped: the journal must never take the application down.
    void writeText(const QString& folder, const QString& text)
    {
        if (!makePrivateFolder(folder))
            return;
        const QByteArray bytes = text.toUtf8();
        const QString current = folder + u"/journal.log"_s;
        const QString previous = folder + u"/journal.1.log"_s;
        const QFileInfo info(current);
        if (info.exists() && info.size() + bytes.size() > JournalFile::sizeLimit) {
            QFile::remove(previous);
            if (!QFile::rename(current, previous))
                return;
        }
        // A previous file left by an older version may still be readable by others.
        keepPrivate(previous);
        appendPrivate(current, bytes);
    }

    QString readText(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    // Runs `work` on `pool` (one thread, so tasks run in the order given) and returns its result.
    template <class T, class Work> QFuture<T> runOn(QThreadPool& pool, Work work)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        pool.start([promise, work = std::move(work)]() mutable {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
            promise->finish();
        });
        return future;
    }

} // namespace

JournalFile::JournalFile(QString folder, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_clock(clock)
{
    m_writer.setMaxThreadCount(1);
    m_lastWrite = QtFuture::makeReadyFuture();
    // Lines of the last two seconds must not be lost when the application quits.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, &JournalFile::flushAndWait);
}

JournalFile::~JournalFile() { flushAndWait(); }

QString JournalFile::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/logs"_s;
}

QString JournalFile::currentPath() const { return m_folder + u"/journal.log"_s; }

QString JournalFile::previousPath() const { return m_folder + u"/journal.1.log"_s; }

void JournalFile::add(const JournalLine& line)
{
    m_pending += line.fileLine();
    m_pending += u'\n';
    if (m_pending.size() >= maxPending) {
        flush();
        return;
    }
    if (!m_flushTimer)
        m_flushTimer = m_clock.singleShot(flushDelay, [this] { flush(); });
}

QFuture<void> JournalFile::flush()
{
    m_flushTimer.reset();
    if (m_pending.isEmpty())
        return m_lastWrite;
    m_lastWrite
        = runOn<void>(m_writer, [folder = m_folder, text = std::exchange(m_pending, QString())] {
              writeText(folder, text);
          });
    return m_lastWrite;
}

QFuture<QString> JournalFile::readAll()
{
    flush();
    return runOn<QString>(m_writer, [current = currentPath(), previous = previousPath()] {
        return readText(previous) + readText(current);
    });
}

void JournalFile::flushAndWait()
{
    flush();
    // A write that has not started by then is dropped rather than holding up the exit.
    if (!m_writer.waitForDone(static_cast<int>(finalWriteLimit.count())))
        m_writer.clear();
}

} // namespace korvane
