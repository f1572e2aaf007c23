#pragma once

#include "reserved_port.h"

#include <QJsonObject>
#include <QLocalServer>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class QLocalSocket;

namespace korvane::test {

// An X server of the test's own (Xvfb on a display number it picks itself), for programs that
// must run in a real window (xcb, with Mesa's software OpenGL). It stops with the object.
class XvfbDisplay {
public:
    explicit XvfbDisplay(int width = 1280, int height = 1024);
    ~XvfbDisplay();

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when the server did not start.
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// The korvane-mesh executable as a user runs it: its own process in a real window on a private
// X server, with its data, configuration and cache in a temporary home, driven through the host
// driver socket (KORVANE_HOST_DRIVER) that this object listens on. Requests are JSON objects
// (see host/host_driver.h); every wait keeps the calling thread's event loop running, so a fake
// radio in the test process goes on answering. The process prints its warnings marked
// (markedMessagePattern), so that the QML ones among them can be found.
class DrivenHost {
public:
    // `binary`: the executable; `home`: the temporary folder that holds the run's data
    // ("data/Korvane/Korvane Mesh" is the application's data folder).
    DrivenHost(QString binary, const QTemporaryDir& home, int width = 1280, int height = 1024);
    ~DrivenHost();

    // The application's data folder in `home` (where its databases live).
    static QString dataFolder(const QTemporaryDir& home);

    // Starts the process and waits until its driver has connected and its window has the
    // keyboard focus, as a desktop gives it to a new window; false on failure (see output()).
    bool start(const QProcessEnvironment& extra = {});
    // Sends one request and waits for its answer (at most `limitMs`); an answer with "ok" false
    // carries the error; a request that gets no answer comes back with ok false too.
    QJsonObject request(QJsonObject request, int limitMs = 30000);
    // Asks the window to close and waits for the process to end; its exit code, -1 if it did not
    // end normally.
    int quit();

    qint64 pid() const { return m_process.processId(); }
    // Everything the process printed so far.
    std::string output();
    // The QML warnings and errors among what the process printed so far (the test's own
    // check, qml_warnings.h); a run that printed one fails.
    QStringList qmlWarnings();

private:
    QString m_binary;
    QString m_home;
    QString m_cache;
    XvfbDisplay m_display;
    // Where the executable's proxy points: held for the whole run, so no other server of this
    // machine can take it and answer the requests meant to be refused.
    ReservedPort m_refusingPort;
    QTemporaryDir m_socketDir;
    QLocalServer m_server;
    QPointer<QLocalSocket> m_socket;
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_buffer;
    int m_nextId = 1;
};

} // namespace korvane::test
