/*
 * Launches a program on a private X server and steers it from the test through newline-separated
 * JSON over a local socket. start() has to succeed before request() can reach the host: it opens
 * the socket, builds the child's environment, launches the process, then accepts the connection
 * and asks for focus. request() matches answers to questions by id, and quit() goes through it
 * too. The polling loops move the child's printed text into m_output, where start() also puts its
 * own failure messages, so output() explains a failed run.
 */
#include "driven_host.h"

#include "loopback_only_network.h"
#include "qml_warnings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QThread>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace korvane::test {

namespace {

    // Runs the event loop until `condition` holds or `limit` passes (a fake radio in the same
    // process keeps answering meanwhile); true when it held.
    bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
    {
        QDeadlineTimer deadline(limit);
        // The condition is tested before the deadline, so it runs at least once even with a zero
        // limit, and once more after the last batch of events.
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // processEvents returns at once when nothing is pending; without this pause the loop
            // would keep a core busy.
            QThread::msleep(1);
        }
        return true;
    }

} // namespace

XvfbDisplay::XvfbDisplay(int width, int height)
{
    // -displayfd: the server takes the first free display number and writes it there.
    m_server.start(u"Xvfb"_s,
        { u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"%1x%2x24"_s.arg(width).arg(height),
            u"-nolisten"_s, u"tcp"_s });
    if (!m_server.waitForStarted(10000))
        return;
    // The number may arrive in pieces, so reading goes on until the newline; "99\n" then gives
    // ":99". If the server exits or stays silent for 20 s, the empty line fails toInt and
    // m_display stays empty, which start() checks.
    QByteArray line;
    while (!line.contains('\n') && m_server.state() == QProcess::Running
        && m_server.waitForReadyRead(20000))
        line += m_server.readAllStandardOutput();
    bool ok = false;
    const int number = line.trimmed().toInt(&ok);
    if (ok)
        m_display = u":"_s + QString::number(number);
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(10000))
        m_server.kill();
    // Collects the process after kill(); returns immediately if terminate() was enough.
    m_server.waitForFinished(5000);
}

DrivenHost::DrivenHost(QString binary, const QTemporaryDir& home, int width, int height)
    : m_binary(std::move(binary))
    , m_home(home.path())
    , m_display(width, height)
{
    // Qt's messages normally go to standard error; merging the channels lets a single readAll()
    // collect them with standard output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

DrivenHost::~DrivenHost()
{
    // The body runs before the members are destroyed, so the host is gone before m_display stops
    // the X server under it.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString DrivenHost::dataFolder(const QTemporaryDir& home)
{
    // Must stay in step with XDG_DATA_HOME in start(), which points at "data" under the same home.
    return home.filePath(u"data/Korvane/Korvane Mesh"_s);
}

bool DrivenHost::start(const QProcessEnvironment& extra)
{
    if (m_display.display().isEmpty()) {
        m_output += "the X server did not start\n";
        return false;
    }
    const QString socketPath = m_socketDir.filePath(u"driver"_s);
    // Listening begins before the launch, so the host can connect as soon as it runs.
    if (!m_server.listen(socketPath)) {
        m_output += "the driver socket could not be opened\n";
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, m_display.display());
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, m_home + u"/config"_s);
    env.insert(u"XDG_DATA_HOME"_s, m_home + u"/data"_s);
    env.insert(u"XDG_CACHE_HOME"_s, m_home + u"/cache"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, m_home + u"/run"_s);
    QDir().mkpath(m_home + u"/run"_s);
    // The XDG rules require a runtime directory that its owner alone can access; mkpath alone
    // would leave the mode to the umask.
    QFile::setPermissions(
        m_home + u"/run"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QString::fromLatin1("KORVANE_HOST_DRIVER"), socketPath);
    // The executable's outside services (the public tile servers, release lookups) go through a
    // proxy that refuses every connection, so a test never reaches the internet; loopback (the
    // fake radio, the test's own servers) stays direct.
    if (m_refusingPort.port() == 0) {
        m_output += "no loopback port could be reserved for the refusing proxy\n";
        return false;
    }
    LoopbackOnlyNetwork::confine(env, m_refusingPort.port());
    env.insert(u"QT_MESSAGE_PATTERN"_s, markedMessagePattern());
    // Inserted last, so a caller's value replaces one set above under the same name.
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    m_process.setProcessEnvironment(env);
    m_process.start(m_binary, {});
    if (!m_process.waitForStarted(10000)) {
        m_output += "the host did not start\n";
        return false;
    }
    const bool connected = spinUntil(
        [&] {
            m_output += m_process.readAll();
            return m_server.hasPendingConnections() || m_process.state() == QProcess::NotRunning;
        },
        std::chrono::milliseconds(60000));
    // The wait also ends with true when the process exits early, hence the second look for a
    // connection.
    if (!connected || !m_server.hasPendingConnections()) {
        m_output += "the host's driver did not connect\n";
        return false;
    }
    m_socket = m_server.nextPendingConnection();
    // No window manager runs on the private server to give the new window the keyboard focus,
    // as a desktop's does: the window takes it through the driver, and is in front of the user.
    const QJsonObject focused
        = request(QJsonObject { { u"do"_s, u"focus"_s }, { u"timeoutMs"_s, 30000 } }, 40000);
    if (!focused.value(u"ok"_s).toBool()) {
        m_output += "the window did not take the focus: "
            + QJsonDocument(focused).toJson(QJsonDocument::Compact) + '\n';
        return false;
    }
    return true;
}

QJsonObject DrivenHost::request(QJsonObject request, int limitMs)
{
    if (!m_socket)
        return QJsonObject { { u"ok"_s, false }, { u"error"_s, u"not connected"_s } };
    const int id = m_nextId++;
    // Replaces an id the caller may have put in the object.
    request.insert(u"id"_s, id);
    m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_socket->flush();
    std::optional<QJsonObject> answer;
    spinUntil(
        [&] {
            m_output += m_process.readAll();
            // The QPointer turns null if the socket is deleted while events run; stopping here
            // leaves `answer` empty, so the error object below is returned.
            if (!m_socket)
                return true;
            // m_buffer outlives the call, so a line cut in half is completed by a later read.
            m_buffer += m_socket->readAll();
            qsizetype end;
            while (!answer && (end = m_buffer.indexOf('\n')) >= 0) {
                const QJsonObject object = QJsonDocument::fromJson(m_buffer.left(end)).object();
                m_buffer.remove(0, end + 1);
                // Lines with another id are dropped: if request 4 timed out and its answer arrives
                // while 5 waits, it is removed and the search goes on. A line that isn't a JSON
                // object yields id 0, which can't match because ids start at 1.
                if (object.value(u"id"_s).toInt() == id)
                    answer = object;
            }
            return answer.has_value() || m_process.state() == QProcess::NotRunning;
        },
        std::chrono::milliseconds(limitMs));
    if (answer)
        return *answer;
    return QJsonObject { { u"ok"_s, false },
        { u"error"_s,
            m_process.state() == QProcess::NotRunning ? u"the host ended"_s
                                                      : u"no answer in time"_s } };
}

int DrivenHost::quit()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    // The answer is ignored, since the host may exit before sending one; the process state decides
    // below.
    request(QJsonObject { { u"do"_s, u"quit"_s } }, 10000);
    const bool ended = spinUntil(
        [&] {
            m_output += m_process.readAll();
            return m_process.state() == QProcess::NotRunning;
        },
        std::chrono::milliseconds(30000));
    // The process is still running in this case; the destructor kills it.
    if (!ended)
        return -1;
    m_output += m_process.readAll();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

std::string DrivenHost::output()
{
    m_output += m_process.readAll();
    return m_output.toStdString();
}

QStringList DrivenHost::qmlWarnings()
{
    m_output += m_process.readAll();
    // Scans the whole accumulated output, so a warning already reported by an earlier call is
    // found again.
    return qmlWarningsIn(m_output);
}

} // namespace korvane::test
