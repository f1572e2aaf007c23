/*
 * Checks the Linux desktop shortcut, first by calling DesktopShortcut directly and then through a
 * full application start. The direct tests install into a temporary data folder, read the written
 * entry back and pass it to the external desktop-file-validate tool; they cover repeated installs,
 * quoting of paths and folders that cannot be written. The start test runs an AppInstance and
 * waits for the entry file or for a journal line, since the shortcut is made without holding up
 * the start. The last test looks only at the paths that decide where a shortcut would go.
 */
#include "app/desktop_shortcut.h"

#include "app/app_instance.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "core/radio/journal.h"

#include "support/fake_platform_services.h"
#include "support/file_permission_checks.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // A file that cannot be opened gives the same empty result as an empty file, so a missing
    // entry shows up as a failed comparison in the caller.
    QByteArray readBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // desktop-file-validate's verdict on `path`: empty when the entry is valid.
    QString validationErrors(const QString& path)
    {
        const QString tool = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
        // A missing tool is reported as an error text, so the tests fail with a hint instead of
        // passing unchecked.
        if (tool.isEmpty())
            return u"desktop-file-validate is missing (scripts/setup installs desktop-file-utils)"_s;
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(tool, { path });
        // Also false when the process could not be started, so that case gets this text too.
        if (!validate.waitForFinished(30000))
            return u"desktop-file-validate did not finish"_s;
        const QString output = QString::fromUtf8(validate.readAll()).trimmed();
        // Output counts as a failure even with exit code 0, so warnings are caught as well. The
        // merged channels make sure messages on standard error are seen.
        if (validate.exitCode() != 0 || !output.isEmpty())
            return output.isEmpty() ? u"exit code %1"_s.arg(validate.exitCode()) : output;
        return {};
    }

    // The Exec value of an entry's text.
    QString execLine(const QByteArray& entry)
    {
        for (const QByteArray& line : entry.split('\n')) {
            // Returns the raw value with its escapes still in place, which is what the quoting
            // test compares. A null string means there is no such line.
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5));
        }
        return {};
    }

    TEST(DesktopShortcutTest, InstallsAValidEntryAndTheIconOnlyWhenMissingOrDifferent)
    {
        QTemporaryDir home;
        const QString dataHome = home.filePath(u"share"_s);
        const QString executable = home.filePath(u"bin/korvane-mesh"_s);

        // Neither the data folder nor the executable exists yet: install() has to create the
        // folders, and only the path of the program matters.
        const DesktopShortcut::Result first = DesktopShortcut::install(dataHome, executable);
        EXPECT_TRUE(first.entryWritten);
        EXPECT_TRUE(first.iconWritten);
        const QString entry = DesktopShortcut::entryPath(dataHome);
        EXPECT_EQ(entry, dataHome + u"/applications/korvane-mesh.desktop"_s);
        EXPECT_EQ(DesktopShortcut::iconPath(dataHome),
            dataHome + u"/icons/hicolor/scalable/apps/korvane-mesh.svg"_s);
        EXPECT_EQ(validationErrors(entry), QString());
        const QByteArray text = readBytes(entry);
        EXPECT_EQ(execLine(text), u"\""_s + executable + u"\""_s);
        // The line breaks on both sides make this match a whole line. The icon is given by name,
        // which desktops look up in the hicolor theme folder checked above.
        EXPECT_TRUE(text.contains("\nIcon=korvane-mesh\n"));
        EXPECT_TRUE(text.contains("\nStartupWMClass=korvane-mesh\n"));
        const QByteArray icon = readBytes(DesktopShortcut::iconPath(dataHome));
        EXPECT_TRUE(icon.startsWith("<svg ")) << icon.left(40).toStdString();

        // Nothing changed: nothing is written (the files keep their time).
        const QDateTime entryTime = QFileInfo(entry).lastModified();
        const DesktopShortcut::Result again = DesktopShortcut::install(dataHome, executable);
        EXPECT_FALSE(again.entryWritten);
        EXPECT_FALSE(again.iconWritten);
        EXPECT_EQ(QFileInfo(entry).lastModified(), entryTime);

        // The program moved: the entry follows it, the icon stays.
        const QString moved = home.filePath(u"opt/korvane-mesh"_s);
        const DesktopShortcut::Result afterMove = DesktopShortcut::install(dataHome, moved);
        EXPECT_TRUE(afterMove.entryWritten);
        EXPECT_FALSE(afterMove.iconWritten);
        // The entry's location does not depend on the program's path, so the same file is read
        // again.
        EXPECT_EQ(execLine(readBytes(entry)), u"\""_s + moved + u"\""_s);

        // An entry changed by hand is put back.
        QFile edited(entry);
        ASSERT_TRUE(edited.open(QIODevice::Append));
        edited.write("NoDisplay=true\n");
        edited.close();
        EXPECT_TRUE(DesktopShortcut::install(dataHome, moved).entryWritten);
        // Comparing all bytes with freshly generated text proves that the appended line is gone,
        // not merely that something was written.
        EXPECT_EQ(readBytes(entry), DesktopShortcut::entryText(moved));
    }

    // The Exec line quotes the path as the format asks, whatever characters it holds; the
    // validator accepts each entry.
    TEST(DesktopShortcutTest, ExecQuotesAnyPath)
    {
        // Two layers of escaping apply. Inside the quotes a backslash goes before a double quote,
        // dollar, backtick or backslash; then the file format doubles each backslash. So a"b
        // becomes a\"b and is stored as a\\"b, while a single backslash ends up as four. A percent
        // sign is doubled because it would otherwise start a field code.
        const struct {
            const char* what;
            QString path;
            QString exec; // as written in the file
        } cases[] = {
            { "spaces", u"/home/u/Korvane Mesh/korvane-mesh"_s,
                u"\"/home/u/Korvane Mesh/korvane-mesh\""_s },
            { "a double quote", u"/tmp/a\"b/korvane-mesh"_s, u"\"/tmp/a\\\\\"b/korvane-mesh\""_s },
            { "dollar and backtick", u"/tmp/$x`y`/k"_s, u"\"/tmp/\\\\$x\\\\`y\\\\`/k\""_s },
            { "a backslash", u"/tmp/a\\b/k"_s, u"\"/tmp/a\\\\\\\\b/k\""_s },
            { "a percent sign", u"/tmp/100%/k"_s, u"\"/tmp/100%%/k\""_s },
            { "Cyrillic", u"/home/пользователь/k"_s, u"\"/home/пользователь/k\""_s },
        };
        QTemporaryDir home;
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // Each path gets its own data folder, named 1, 2 and so on, so no case finds an entry
            // left by the one before.
            const QString dataHome = home.filePath(QString::number(++n));
            DesktopShortcut::install(dataHome, c.path);
            const QString entry = DesktopShortcut::entryPath(dataHome);
            EXPECT_EQ(execLine(readBytes(entry)), c.exec);
            EXPECT_EQ(validationErrors(entry), QString());
        }

        // A line break would end the Exec line early and turn the rest of the path into a line of
        // its own, so the text is refused before any file is involved.
        try {
            DesktopShortcut::entryText(u"/tmp/a\nb"_s);
            ADD_FAILURE() << "a path with a line break was accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(u"путь к программе содержит перевод строки"_s));
        }
    }

    TEST(DesktopShortcutTest, AFolderThatCannotBeWrittenRaisesItsReason)
    {
        QTemporaryDir home;
        const QString dataHome = home.filePath(u"share"_s);
        ASSERT_TRUE(QDir().mkpath(dataHome + u"/icons/hicolor/scalable/apps"_s));
        DesktopShortcut::install(dataHome, u"/usr/bin/korvane-mesh"_s);
        // "applications" is a file where the folder should be.
        ASSERT_TRUE(QFile::remove(DesktopShortcut::entryPath(dataHome)));
        // rmdir removes only an empty folder, so the entry has to be deleted first.
        ASSERT_TRUE(QDir(dataHome).rmdir(u"applications"_s));
        QFile blocker(dataHome + u"/applications"_s);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            DesktopShortcut::install(dataHome, u"/usr/bin/korvane-mesh"_s);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(u"не удалось создать папку "_s))
                << e.message().toStdString();
        }

        // A read-only folder binds even root here.
        test::EnforcedFilePermissions enforced;
        ASSERT_TRUE(QFile::remove(dataHome + u"/applications"_s));
        const QString readOnly = home.filePath(u"ro"_s);
        // Both folders are made beforehand, so creating them cannot be what fails. The icon folder
        // stays writable, which leaves writing the entry as the step under test.
        ASSERT_TRUE(QDir().mkpath(readOnly + u"/applications"_s));
        ASSERT_TRUE(QDir().mkpath(readOnly + u"/icons/hicolor/scalable/apps"_s));
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly + u"/applications"_s).constData(), 0555), 0);
        try {
            DesktopShortcut::install(readOnly, u"/usr/bin/korvane-mesh"_s);
            // Where the permissions could not be enforced, root may write despite mode 0555, so
            // success is accepted there. An error that does come must still carry the right text.
            if (enforced.isActive())
                ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(u"не удалось записать "_s + readOnly))
                << e.message().toStdString();
        }
        ::chmod(QFile::encodeName(readOnly + u"/applications"_s).constData(), 0755);
    }

    QStringList journalTexts(AppInstance& instance)
    {
        QStringList texts;
        for (const JournalLine& line : instance.container().read(journalProvider)->lines())
            texts << line.text();
        return texts;
    }

    // The start installs the shortcut for the running program beside it, without waiting; a
    // failure becomes one journal line and the start goes on.
    TEST(DesktopShortcutTest, TheStartInstallsItAndJournalsAFailure)
    {
        QTemporaryDir dir;
        test::FakePlatform platform;
        AppPaths paths = AppPaths::under(dir.filePath(u"data"_s));
        // under() leaves this path empty, so the test sets it to get a shortcut at all.
        paths.desktopDataHome = dir.filePath(u"share"_s);
        {
            // The inner scope destroys this instance before the second one starts on the same data
            // folder.
            AppInstance instance(platform.services.get(), paths);
            instance.start();
            ASSERT_TRUE(test::waitUntil(
                [&] { return QFile::exists(DesktopShortcut::entryPath(paths.desktopDataHome)); }));
            // The running program is the test binary itself, so its path is the one expected in
            // the entry.
            EXPECT_EQ(execLine(readBytes(DesktopShortcut::entryPath(paths.desktopDataHome))),
                u"\""_s + QCoreApplication::applicationFilePath() + u"\""_s);
        }

        // The user's data folder is a file: nothing can be made in it.
        paths.desktopDataHome = dir.filePath(u"blocked"_s);
        QFile blocker(paths.desktopDataHome);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppInstance instance(platform.services.get(), paths);
        instance.start();
        // value(0) gives an empty string for an empty journal, so the check fails without an
        // out-of-range access.
        EXPECT_EQ(journalTexts(instance).value(0), u"Запуск приложения"_s);
        ASSERT_TRUE(test::waitUntil(
            [&] { return journalTexts(instance).filter(u"Ярлык Linux: "_s).size() == 1; }));
        const QString line = journalTexts(instance).filter(u"Ярлык Linux: "_s).constFirst();
        EXPECT_TRUE(line.startsWith(u"Ярлык Linux: не удалось создать папку "_s))
            << line.toStdString();
        // The texts alone do not carry the kind, so the line is looked up again to confirm that it
        // was journalled as an error.
        for (const JournalLine& l : instance.container().read(journalProvider)->lines()) {
            if (l.text() == line) {
                EXPECT_EQ(l.kind(), JournalKind::error);
            }
        }
        // The node database provider having been built shows that the start got past the failed
        // shortcut.
        EXPECT_TRUE(instance.container().isBuilt(activeNodeDbProvider));
    }

    // Tests and other runs on a temporary folder never touch the user's desktop.
    TEST(DesktopShortcutTest, TemporaryRunsMakeNoShortcut)
    {
        // Only the paths are compared and nothing is installed, so the real data folder named by
        // standard() stays untouched.
        EXPECT_TRUE(AppPaths::under(u"/tmp/x"_s).desktopDataHome.isEmpty());
        EXPECT_EQ(AppPaths::standard().desktopDataHome,
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    }

} // namespace
} // namespace korvane
