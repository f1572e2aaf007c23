/*
 * Checks the journal's file on disk: when lines are written, in what form, how the file rotates
 * and who may read it. Added lines wait in a batch until a timer on the virtual clock fires, the
 * batch grows too large, or a flush, a read, the application's end or the owner's destruction
 * forces the write. Writing may go on after the call that started it, so tests wait on the future
 * from flush() before reading the file. Time moves only through advance(), which makes the delays
 * exact.
 */
#include "core/diagnostics/journal_file.h"

#include "core/async/virtual_clock.h"
#include "core/radio/journal.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    const QDateTime lineTime(QDate(2024, 5, 1), QTime(9, 3, 7, 120));

    // A journal line whose file form is 30 characters of time and kind, then `text`.
    JournalLine line(const QString& text, JournalKind kind = JournalKind::app)
    {
        // The 30 characters are 23 for the time, a blank, the kind padded to five and another
        // blank. Size calculations in the tests below rest on this.
        return JournalLine(lineTime, kind, text);
    }

    QByteArray readBytes(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened looks like an empty one, so tests that care about the
        // difference also ask QFile::exists.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes
        // on. Folders are not created here, so callers make them first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Members are destroyed in reverse order, so the journal file goes first and can still write
    // pending lines while its clock and folder exist. Neither level of the folder path exists at
    // the start; the journal file has to make both.
    struct Fixture {
        QTemporaryDir dir;
        VirtualClock clock;
        QString folder = dir.path() + u"/support/logs"_s;
        std::unique_ptr<JournalFile> file = std::make_unique<JournalFile>(folder, clock);

        QByteArray current() const { return readBytes(file->currentPath()); }
        QByteArray previous() const { return readBytes(file->previousPath()); }
    };

    TEST(JournalFile, WritesABurstOnceTwoSecondsAfterItsFirstLine)
    {
        Fixture f;
        for (int i = 0; i < 10; ++i) {
            f.file->add(line(u"строка %1"_s.arg(i)));
            f.clock.advance(100ms);
        }
        // Ten lines share one timer, armed by the first. The clock now stands at 1000 ms; 999 more
        // brings it to 1999, just short of the delay. A timer restarted by later lines would not
        // fire at 2000.
        EXPECT_EQ(f.clock.pendingTimers(), 1);
        f.clock.advance(999ms);
        f.file->add(line(u"too late?"_s)); // still inside the same batch
        EXPECT_FALSE(QFile::exists(f.file->currentPath()));

        f.clock.advance(1ms); // two seconds after the first line
        EXPECT_EQ(f.clock.pendingTimers(), 0);
        // The timer has already taken the batch; this waits until the write is done.
        f.file->flush().waitForFinished();
        QByteArray expected;
        for (int i = 0; i < 10; ++i)
            expected += "2024-05-01T09:03:07.120 app   строка " + QByteArray::number(i) + '\n';
        expected += "2024-05-01T09:03:07.120 app   too late?\n";
        EXPECT_EQ(f.current(), expected);
        EXPECT_TRUE(QFileInfo(f.folder).isDir());

        // The next line arms a new flush.
        f.file->add(line(u"next"_s));
        EXPECT_EQ(f.clock.pendingTimers(), 1);
        f.clock.advance(2s);
        f.file->flush().waitForFinished();
        EXPECT_TRUE(f.current().endsWith("app   next\n"));
    }

    TEST(JournalFile, ReceivesTheJournalLinesInFileForm)
    {
        Fixture f;
        // Two clocks are in play: this one gives the lines their times, while the fixture's clock
        // drives the flush. The start is 12:00 UTC and the file is expected to show 15:00, so the
        // expected lines are in a time three hours ahead of UTC; the test does not set a zone.
        VirtualClock journalClock(QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0, 5), Qt::UTC));
        Journal journal(journalClock);
        journal.setFileSink([&](const JournalLine& l) { f.file->add(l); });

        journal.add(JournalKind::app, u"Запуск приложения"_s);
        // The optional third argument replaces the text in the file, so the channel name here and
        // the position below stay out of it.
        journal.add(JournalKind::radio, u"канал 0 PRIMARY «Home»"_s, u"канал 0 PRIMARY"_s);
        journal.add(JournalKind::node, u"INFO [GPS] lat=55.7"_s, u"INFO [GPS] lat=…"_s);
        // The final false keeps the line out of the file altogether, so the next expected line is
        // the one stamped a millisecond later.
        journal.add(JournalKind::error, u"только в памяти"_s, std::nullopt, false);
        journalClock.advance(1ms);
        journal.add(JournalKind::error, u"Ошибка подключения: отказ"_s);
        journal.fileOnly(u"база нод: 3 записей"_s);
        // Text that came from malformed input still reaches the file as valid UTF-8.
        journal.add(JournalKind::node, u"bad \uFFFD and "_s + QChar(0xD800) + u" end"_s);

        f.clock.advance(JournalFile::flushDelay);
        f.file->flush().waitForFinished();
        const QByteArray bytes = f.current();
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString text = decoder(bytes);
        EXPECT_FALSE(decoder.hasError());
        const QStringList lines = text.split(u'\n');
        // Six lines reach the file, and the split adds an empty piece after the last line feed.
        // The indexing below relies on this count.
        ASSERT_EQ(lines.size(), 7) << text.toStdString();
        EXPECT_EQ(lines[0], u"2026-01-01T15:00:00.005 app   Запуск приложения"_s);
        EXPECT_EQ(lines[1], u"2026-01-01T15:00:00.005 radio канал 0 PRIMARY"_s);
        EXPECT_EQ(lines[2], u"2026-01-01T15:00:00.005 node  INFO [GPS] lat=…"_s);
        EXPECT_EQ(lines[3], u"2026-01-01T15:00:00.006 error Ошибка подключения: отказ"_s);
        EXPECT_EQ(lines[4], u"2026-01-01T15:00:00.006 radio база нод: 3 записей"_s);
        // Only the two ends are compared; what replaces the lone surrogate is left open as long as
        // the bytes decode without an error.
        EXPECT_TRUE(lines[5].startsWith(u"2026-01-01T15:00:00.006 node  bad \uFFFD and "_s));
        EXPECT_TRUE(lines[5].endsWith(u" end"_s));
        EXPECT_EQ(lines[6], QString());
    }

    // Rotation happens before a write that would take "journal.log" past 1 MiB, counted in
    // UTF-8 bytes; an older "journal.1.log" is replaced.
    TEST(JournalFile, RotatesAboveOneMebibyte)
    {
        constexpr qint64 start = JournalFile::sizeLimit - 76;
        struct Case {
            const char* what;
            QString text; // the batch is 30 characters of time and kind, the text and "\n"
            bool withPrevious;
            bool rotates;
        };
        // With 76 bytes free, 30 + 45 + 1 = 76 fills the file exactly and does not rotate, while
        // one more byte does. In the Cyrillic case 30 + 25 + 1 = 56 characters would fit, but each
        // ж takes two bytes, so 81 bytes do not.
        const Case cases[] = {
            { "100 ASCII bytes", QString(69, u'a'), false, true },
            { "76 ASCII bytes fill the file exactly", QString(45, u'b'), false, false },
            { "77 ASCII bytes", QString(46, u'c'), false, true },
            { "56 characters but 81 bytes", QString(25, u'ж'), false, true },
            { "an older previous file is replaced", QString(69, u'd'), true, true },
            { "an older previous file stays without rotation", QString(10, u'e'), true, false },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Fixture f;
            ASSERT_TRUE(QDir().mkpath(f.folder));
            const QByteArray old(start, 'o');
            writeBytes(f.file->currentPath(), old);
            if (c.withPrevious)
                writeBytes(f.file->previousPath(), "older\n");

            const JournalLine l = line(c.text);
            // The expected batch comes from fileLine(), so this test depends on sizes and
            // placement, not on the line format.
            const QByteArray batch = (l.fileLine() + u'\n').toUtf8();
            f.file->add(l);
            f.file->flush().waitForFinished();

            if (c.rotates) {
                // The full file moves over as a whole and the batch is never split: it starts the
                // new file alone.
                EXPECT_EQ(f.previous(), old);
                EXPECT_EQ(f.current(), batch);
            } else {
                EXPECT_EQ(f.current(), old + batch);
                EXPECT_LE(f.current().size(), JournalFile::sizeLimit);
                EXPECT_EQ(f.previous(), c.withPrevious ? QByteArray("older\n") : QByteArray());
                // The comparison above cannot tell a missing file from an empty one.
                EXPECT_EQ(QFile::exists(f.file->previousPath()), c.withPrevious);
            }
        }
    }

    TEST(JournalFile, ReadAllGivesThePreviousFileFirstAndTheNewestLine)
    {
        Fixture f;
        // Neither folder nor file exists yet, and reading gives empty text, not a failure.
        EXPECT_EQ(f.file->readAll().result(), QString());

        ASSERT_TRUE(QDir().mkpath(f.folder));
        writeBytes(f.file->previousPath(), "прежний\n");
        writeBytes(f.file->currentPath(), "текущий\n");
        f.file->add(line(u"только что"_s));
        // The added line is still pending here, so readAll() has to write it first, and the timer
        // is then no longer needed.
        EXPECT_EQ(f.file->readAll().result(),
            u"прежний\nтекущий\n2024-05-01T09:03:07.120 app   только что\n"_s);
        EXPECT_EQ(f.clock.pendingTimers(), 0);
    }

    TEST(JournalFile, PendingLinesAreWrittenAtQuit)
    {
        Fixture f;
        f.file->add(line(u"перед выходом"_s));
        // What QCoreApplication::quit() emits before the event loop ends.
        ASSERT_TRUE(QMetaObject::invokeMethod(
            QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        // There is no flush to wait on here: the handler must have finished writing by now, as the
        // process may end right after it.
        EXPECT_EQ(f.current(), "2024-05-01T09:03:07.120 app   перед выходом\n");
        EXPECT_EQ(f.clock.pendingTimers(), 0);
    }

    TEST(JournalFile, PendingLinesAreWrittenWhenTheOwnerGoes)
    {
        Fixture f;
        f.file->add(line(u"последняя"_s, JournalKind::error));
        // The path is copied first because the object that knows it is destroyed on the next line.
        const QString path = f.file->currentPath();
        f.file.reset();
        EXPECT_EQ(readBytes(path), "2024-05-01T09:03:07.120 error последняя\n");
        EXPECT_EQ(f.clock.pendingTimers(), 0);
    }

    TEST(JournalFile, LargeBatchIsWrittenWithoutWaitingForTheTimer)
    {
        Fixture f;
        const QString text(1000, u'x');
        int added = 0;
        // A pending timer means the batch is still waiting. Once the batch is too large it is
        // written and the timer is dropped, which ends the loop; the second condition lets the
        // first line in.
        while (f.clock.pendingTimers() == 1 || added == 0) {
            f.file->add(line(text));
            ++added;
            ASSERT_LT(added, 1000);
        }
        // A line takes 30 + 1000 + 1 = 1031 bytes. The quotient is how many lines fit within the
        // limit, so one more is the first to pass it.
        EXPECT_EQ(added, static_cast<int>(JournalFile::maxPending / 1031 + 1));
        // The clock is not advanced and no flush is asked for, so the size is polled until the
        // write started by the last add() is complete.
        EXPECT_TRUE(test::waitUntil([&] { return f.current().size() == qsizetype(added) * 1031; }));
    }

    TEST(JournalFile, WriteFailuresDropTheBatchAndLaterWritesTryAgain)
    {
        QTemporaryDir dir;
        VirtualClock clock;
        const QString folder = dir.path() + u"/logs"_s;
        writeBytes(folder, "a file where the folder should be"); // the folder cannot be made
        JournalFile file(folder, clock);

        file.add(line(u"потеряна"_s));
        file.flush().waitForFinished();
        // The failed write still completes its future, and reading gives empty text. The lost line
        // is not kept for later: the final check expects the second line alone.
        EXPECT_EQ(file.readAll().result(), QString());

        ASSERT_TRUE(QFile::remove(folder));
        file.add(line(u"записана"_s));
        clock.advance(JournalFile::flushDelay);
        EXPECT_EQ(file.readAll().result(), u"2024-05-01T09:03:07.120 app   записана\n"_s);
    }

    mode_t modeOf(const QString& path)
    {
        struct stat status { };
        // Zero for a path that cannot be read matches none of the expected modes, so a missing
        // file fails the check.
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            return 0;
        // The mask drops the file type and keeps the permission bits with setuid, setgid and
        // sticky, so an extra one of these would fail too.
        return status.st_mode & 07777;
    }

    // The journal names radios, hosts and channels: like the databases, its folder and files are
    // the owner's alone, also when an older run left them open to others.
    TEST(JournalFile, FolderAndFilesAreTheOwnersOnly)
    {
        const struct {
            const char* what;
            bool leftOpen;
        } cases[] = { { "made by this run", false }, { "left open by an older run", true } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Fixture f;
            if (c.leftOpen) {
                ASSERT_TRUE(QDir().mkpath(f.folder));
                // The mode is set explicitly because the one mkpath leaves depends on the umask of
                // the test run.
                ASSERT_EQ(::chmod(QFile::encodeName(f.folder).constData(), 0755), 0);
                writeBytes(f.file->currentPath(), "older line\n");
                writeBytes(f.file->previousPath(), "oldest line\n");
                ASSERT_EQ(::chmod(QFile::encodeName(f.file->currentPath()).constData(), 0644), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(f.file->previousPath()).constData(), 0644), 0);
            }
            f.file->add(line(u"строка"_s));
            f.file->flush().waitForFinished();
            EXPECT_EQ(modeOf(f.folder), mode_t(0700));
            EXPECT_EQ(modeOf(f.file->currentPath()), mode_t(0600));
            if (c.leftOpen) {
                // Only the current file gets the new line, yet the previous one must be closed to
                // others as well. It exists only in the case that was left open.
                EXPECT_EQ(modeOf(f.file->previousPath()), mode_t(0600));
            }
            EXPECT_TRUE(f.current().endsWith("app   строка\n"));
        }
    }

    TEST(JournalFile, DefaultFolderIsLogsInTheApplicationData)
    {
        EXPECT_EQ(JournalFile::defaultFolder(),
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/logs"_s);
    }

} // namespace
} // namespace korvane
