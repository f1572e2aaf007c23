#include "core/diagnostics/journal_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Appends `text` to the current file, rotating it first when it would pass the limit.
    // Failures are dropped: the journal must never take the application down.
    void writeText(const QString& folder, const QString& text)
    {
        if (!QDir().mkpath(folder))
            return;
        const QByteArray bytes = text.toUtf8();
        const QString current = folder + u"/journal.log"_s;
        const QFileInfo info(current);
        if (info.exists() && info.size() + bytes.size() > JournalFile::sizeLimit) {
            const QString previous = folder + u"/journal.1.log"_s;
            QFile::remove(previous);
            if (!QFile::rename(current, previous))
                return;
        }
        QFile file(current);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        file.write(bytes);
        file.flush();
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
