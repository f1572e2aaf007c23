#include "data/database/app_database.h"

#include "support/loopback_only_network.h"
#include "support/qml_warnings.h"
#include "support/reserved_port.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QByteArray shownLine = "main window shown at ";

    // Two screens side by side, without the offscreen platform's window margins, so that the
    // frames the host asks for are the frames it gets.
    const QByteArray twoScreens = R"({ "windowFrameMargins": false, "screens": [
        { "name": "left", "x": 0, "y": 0, "width": 1280, "height": 1024,
          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 },
        { "name": "right", "x": 1280, "y": 0, "width": 1920, "height": 1080,
          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })";

    // The sockets of a process that listen for connections (TCP over IPv4 or IPv6, or local).
    QSet<QString> listeningSockets(qint64 pid)
    {
        QSet<QString> listening;
        const QString net = u"/proc/%1/net/"_s.arg(pid);
        for (const QString& table : { u"tcp"_s, u"tcp6"_s }) {
            QFile file(net + table);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            file.readLine();
            while (!file.atEnd()) {
                const QStringList fields
                    = QString::fromLatin1(file.readLine()).split(u' ', Qt::SkipEmptyParts);
                if (fields.size() > 9 && fields[3] == u"0A"_s)
                    listening.insert(fields[9]);
            }
        }
        QFile unix(net + u"unix"_s);
        if (unix.open(QIODevice::ReadOnly)) {
            unix.readLine();
            while (!unix.atEnd()) {
                const QStringList fields
                    = QString::fromLatin1(unix.readLine()).split(u' ', Qt::SkipEmptyParts);
                if (fields.size() > 6 && (fields[3].toUInt(nullptr, 16) & 0x10000))
                    listening.insert(fields[6]);
            }
        }
        QSet<QString> own;
        static const QRegularExpression socket(u"^socket:\\[(\\d+)\\]$"_s);
        const QDir fds(u"/proc/%1/fd"_s.arg(pid));
        for (const QString& fd :
            fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[256] = {};
            const QByteArray path = fds.filePath(fd).toLocal8Bit();
            const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
            const auto match
                = socket.match(QString::fromLocal8Bit(target, qMax<ssize_t>(length, 0)));
            if (match.hasMatch() && listening.contains(match.captured(1)))
                own.insert(match.captured(1));
        }
        return own;
    }

    // The application checks for a newer release at start; tests never reach outside the
    // machine, so the runs find the automatic check switched off in their application database.
    void turnOffReleaseChecks(const QTemporaryDir& folder)
    {
        const QString directory = folder.filePath(u"data/Korvane/Korvane Mesh"_s);
        if (QFile::exists(AppDatabase::pathOf(directory, AppDatabase::appDbName())))
            return;
        QDir().mkpath(directory);
        const std::unique_ptr<AppDatabase> db = AppDatabase::openApp(directory);
        QFuture<qint64> stored = db->setSetting(u"update.autoCheck"_s, u"false"_s);
        stored.waitForFinished();
        QFuture<void> closed = db->close();
        closed.waitForFinished();
    }

    // One run of the host executable with its configuration folder in `folder`.
    class HostRun {
    public:
        HostRun(const QTemporaryDir& folder, const QProcessEnvironment& extra = {})
        {
            turnOffReleaseChecks(folder);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
            env.insert(u"QT_LOGGING_RULES"_s, u"korvane.host.info=true"_s);
            env.insert(u"QT_MESSAGE_PATTERN"_s, test::markedMessagePattern());
            env.insert(u"XDG_CONFIG_HOME"_s, folder.filePath(u"config"_s));
            env.insert(u"XDG_DATA_HOME"_s, folder.filePath(u"data"_s));
            // The media backend a user's machine picks, not a quiet one chosen for the tests.
            env.remove(u"QT_MEDIA_BACKEND"_s);
            test::LoopbackOnlyNetwork::confine(env, m_refusingPort.port());
            for (const QString& key : extra.keys())
                env.insert(key, extra.value(key));
            m_process.setProcessEnvironment(env);
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start(QStringLiteral(KORVANE_HOST_BINARY), {});
        }

        // The frame logged with the first frame on screen; empty when none came.
        QString waitForShownFrame()
        {
            if (!m_process.waitForStarted(10000))
                return {};
            while (!m_output.contains(shownLine) && m_process.waitForReadyRead(30000))
                m_output += m_process.readAll();
            while (!m_output.mid(m_output.indexOf(shownLine)).contains('\n')
                && m_process.waitForReadyRead(5000))
                m_output += m_process.readAll();
            const qsizetype at = m_output.indexOf(shownLine);
            if (at < 0)
                return {};
            const qsizetype start = at + shownLine.size();
            return QString::fromLatin1(m_output.mid(start, m_output.indexOf('\n', start) - start))
                .trimmed();
        }

        // Closes the window the way the desktop would (SIGTERM closes every window); the exit
        // code, or -1 when the host did not end normally. The run must not have printed a QML
        // warning.
        int closeAndWait()
        {
            m_process.terminate();
            if (!m_process.waitForFinished(30000))
                return -1;
            m_output += m_process.readAll();
            const QStringList warnings = test::qmlWarningsIn(m_output);
            EXPECT_TRUE(warnings.isEmpty()) << "QML warnings of the host:\n"
                                            << warnings.join(u'\n').toStdString();
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        }

        qint64 pid() const { return m_process.processId(); }
        std::string output() const { return m_output.toStdString(); }

    private:
        // Where the run's requests outside this machine go and are refused.
        test::ReservedPort m_refusingPort;
        QProcess m_process;
        QByteArray m_output;
    };

    QString preferencesPath(const QTemporaryDir& folder)
    {
        return folder.filePath(u"config/Korvane/Korvane Mesh/host.ini"_s);
    }

    // The check of the host's output finds a QML warning printed with the host's message pattern
    // and passes the others by (shown in a child process that prints both).
    TEST(HostTest, QmlWarningsAreFoundInTheOutput)
    {
        if (test::isChildRun()) {
            qWarning("a warning of C++");
            QQmlEngine engine;
            QQmlComponent component(&engine);
            component.setData(
                "import QtQuick\nItem { property Item none: null; width: none.width }",
                QUrl(u"file:///planted/Planted.qml"_s));
            delete component.create();
            return;
        }
        const test::ChildRun child
            = test::runInChild({ { u"QT_MESSAGE_PATTERN"_s, test::markedMessagePattern() } });
        ASSERT_TRUE(child.finished) << child.output.toStdString();
        const QStringList found = test::qmlWarningsIn(child.output.toUtf8());
        ASSERT_EQ(found.size(), 1) << child.output.toStdString();
        EXPECT_TRUE(found[0].contains(u"Planted.qml:2:"_s)) << found[0].toStdString();
        EXPECT_TRUE(child.output.contains(u"a warning of C++"_s)) << child.output.toStdString();
    }

    // The host executable starts offscreen, shows its window, listens on no socket, and ends
    // with status 0 when its window is closed.
    TEST(HostTest, StartsShowsWindowListensNowhereAndExitsCleanlyWhenClosed)
    {
        QTemporaryDir folder;
        HostRun host(folder);
        ASSERT_FALSE(host.waitForShownFrame().isEmpty()) << host.output();
        EXPECT_EQ(listeningSockets(host.pid()), QSet<QString>()) << host.output();
        EXPECT_EQ(host.closeAndWait(), 0) << host.output();
    }

    // Only a feature that needs it (the camera scan) starts the media backend: a run that
    // starts and ends loads no media plugin and prints no GStreamer line, whose plugins a user's
    // machine may lack.
    TEST(HostTest, StartAndExitLeaveTheMediaBackendAlone)
    {
        QTemporaryDir folder;
        HostRun host(folder);
        ASSERT_FALSE(host.waitForShownFrame().isEmpty()) << host.output();
        QFile maps(u"/proc/%1/maps"_s.arg(host.pid()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char* backend :
            { "libgstreamermediaplugin", "libffmpegmediaplugin", "libgstreamer-1.0" })
            EXPECT_FALSE(mapped.contains(backend)) << backend << " is loaded";
        EXPECT_EQ(host.closeAndWait(), 0) << host.output();
        for (const QByteArray& line : QByteArray::fromStdString(host.output()).split('\n')) {
            SCOPED_TRACE(line.toStdString());
            EXPECT_FALSE(line.contains("GStreamer") || line.contains("gst_"));
        }
    }

    // The run journals its start first and, once its window is closed, leaves the journal on
    // disk and the application and node databases closed, with no write-ahead log left over.
    TEST(HostTest, EndsWithTheJournalOnDiskAndTheDatabasesClosed)
    {
        QTemporaryDir folder;
        const QDir data(folder.filePath(u"data/Korvane/Korvane Mesh"_s));
        HostRun host(folder);
        ASSERT_FALSE(host.waitForShownFrame().isEmpty()) << host.output();
        EXPECT_TRUE(QFile::exists(data.filePath(u"meshtastic.sqlite"_s))) << host.output();
        EXPECT_EQ(host.closeAndWait(), 0) << host.output();

        QFile journal(data.filePath(u"logs/journal.log"_s));
        ASSERT_TRUE(journal.open(QIODevice::ReadOnly)) << host.output();
        const QString firstLine = QString::fromUtf8(journal.readLine());
        EXPECT_TRUE(firstLine.contains(u"Запуск приложения"_s)) << firstLine.toStdString();
        EXPECT_EQ(data.entryList({ u"*-wal"_s, u"*-shm"_s }, QDir::Files), QStringList());
    }

    // A run leaves the desktop entry for this executable in the user's data folder (with its
    // icon), and the journal readable by its owner only.
    TEST(HostTest, LeavesItsDesktopEntryAndAnOwnerOnlyJournal)
    {
        QTemporaryDir folder;
        HostRun host(folder);
        ASSERT_FALSE(host.waitForShownFrame().isEmpty()) << host.output();
        const QString entry = folder.filePath(u"data/applications/korvane-mesh.desktop"_s);
        ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(entry); })) << host.output();
        EXPECT_EQ(host.closeAndWait(), 0) << host.output();

        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const QByteArray exec = "\nExec=\"" + QByteArray(KORVANE_HOST_BINARY) + "\"\n";
        EXPECT_TRUE(text.contains(exec)) << text.toStdString();
        EXPECT_TRUE(
            QFile::exists(folder.filePath(u"data/icons/hicolor/scalable/apps/korvane-mesh.svg"_s)));

        const QString logs = folder.filePath(u"data/Korvane/Korvane Mesh/logs"_s);
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        for (const QString& path : { logs, logs + u"/journal.log"_s }) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_TRUE(QFileInfo::exists(path));
            EXPECT_EQ(QFileInfo(path).permissions() & others, QFile::Permissions());
        }
    }

    // The same under a real X server (Xvfb), where Qt Quick draws with OpenGL.
    TEST(HostTest, StartsUnderXvfbAndExitsCleanlyWhenClosed)
    {
        QProcess xvfb;
        xvfb.start(u"Xvfb"_s,
            { u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s,
                u"tcp"_s });
        if (!xvfb.waitForStarted(5000))
            GTEST_SKIP() << "Xvfb is not installed";
        QByteArray display;
        while (!display.contains('\n') && xvfb.waitForReadyRead(10000))
            display += xvfb.readAllStandardOutput();
        ASSERT_FALSE(display.trimmed().isEmpty());

        QTemporaryDir folder;
        QProcessEnvironment env;
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"DISPLAY"_s, u":"_s + QString::fromLatin1(display.trimmed()));
        {
            HostRun host(folder, env);
            EXPECT_FALSE(host.waitForShownFrame().isEmpty()) << host.output();
            EXPECT_EQ(host.closeAndWait(), 0) << host.output();
        }
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }

    struct FrameCase {
        const char* name;
        std::optional<QByteArray> storedFile; // the whole preferences file; none: no file
        QString shown;
    };

    void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

    class HostFrameTest : public ::testing::TestWithParam<FrameCase> { };

    // The frame stored by the last run comes back, clamped onto a screen; a missing or corrupt
    // one gives the default frame centred on the primary screen. Closing stores the frame.
    TEST_P(HostFrameTest, RestoresTheStoredFrameOntoAVisibleScreen)
    {
        QTemporaryDir folder;
        QFile screens(folder.filePath(u"screens.json"_s));
        ASSERT_TRUE(screens.open(QIODevice::WriteOnly));
        screens.write(twoScreens);
        screens.close();
        if (GetParam().storedFile) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(preferencesPath(folder)).path()));
            QFile stored(preferencesPath(folder));
            ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
            stored.write(*GetParam().storedFile);
        }
        QProcessEnvironment env;
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + screens.fileName());

        HostRun host(folder, env);
        EXPECT_EQ(host.waitForShownFrame(), GetParam().shown) << host.output();
        EXPECT_EQ(host.closeAndWait(), 0) << host.output();
        QSettings stored(preferencesPath(folder), QSettings::IniFormat);
        EXPECT_EQ(stored.value(u"window.frame"_s).toString(), GetParam().shown);
    }

    INSTANTIATE_TEST_SUITE_P(Frames, HostFrameTest,
        ::testing::Values(FrameCase { "Stored", "[General]\nwindow.frame=\"100,50,640,480\"\n"_ba,
                              u"100,50,640,480"_s },
            FrameCase { "OnTheSecondScreen", "[General]\nwindow.frame=\"1500,100,800,600\"\n"_ba,
                u"1500,100,800,600"_s },
            FrameCase { "OffEveryScreen", "[General]\nwindow.frame=\"5000,4000,640,480\"\n"_ba,
                u"2560,600,640,480"_s },
            FrameCase {
                "CorruptFrame", "[General]\nwindow.frame=\"12,x,-5\"\n"_ba, u"90,132,1100,760"_s },
            FrameCase {
                "CorruptFile", QByteArray("\x00\xff[[[\n=\x01garbage", 15), u"90,132,1100,760"_s },
            FrameCase { "NothingStored", std::nullopt, u"90,132,1100,760"_s }),
        [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane
