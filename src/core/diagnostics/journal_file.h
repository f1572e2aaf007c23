#pragma once

#include "core/async/clock.h"
#include "core/radio/journal_line.h"

#include "korvane_app_export.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>

namespace korvane {

// The journal's copy on disk: "journal.log" in its folder, rotated to "journal.1.log" before a
// write would take it past 1 MiB. add() only buffers; the buffer is written two seconds after its
// first line (on the injected clock), at once when it passes 256 KiB, and at application quit and
// destruction, which wait (bounded) for the writes to land. Writes run one after another on a
// worker thread of their own, so the UI thread never waits for the disk; write failures drop that
// batch and later writes try again. Created and used on the UI thread.
class KORVANE_APP_EXPORT JournalFile : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 sizeLimit = 1048576;
    static constexpr std::chrono::milliseconds flushDelay { 2000 };
    // Buffered text (UTF-16 code units) that starts a write without waiting for the timer.
    static constexpr qsizetype maxPending = 256 * 1024;
    // How long quit and destruction wait for the last writes.
    static constexpr std::chrono::milliseconds finalWriteLimit { 5000 };

    // Writes into `folder` (created when missing).
    explicit JournalFile(QString folder, Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Writes what is buffered and waits for it.
    ~JournalFile() override;

    // The folder "logs" in the application's data directory.
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }
    QString currentPath() const;
    QString previousPath() const;

    // Buffers the line's file form; arms the flush unless one is armed. Never raises.
    void add(const JournalLine& line);
    // Writes the buffer now. The result completes when that write (or, with nothing buffered,
    // the last write) has ended, failed writes included.
    QFuture<void> flush();
    // Everything on disk, the previous file first, after writing the buffer.
    QFuture<QString> readAll();

private:
    void flushAndWait();

    QString m_folder;
    Clock& m_clock;
    QString m_pending;
    TimerPtr m_flushTimer;
    QThreadPool m_writer;
    QFuture<void> m_lastWrite;
};

} // namespace korvane
