#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <ostream>

namespace korvane::test {

// Runs the Qt event loop until `condition` holds or `timeout` passes; true when it held. The
// default bound only ends a wait that will never be met: a loaded machine takes several seconds
// to expose a window or draw its first frame, and a wait that holds returns as soon as it does.
bool waitUntil(const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = std::chrono::seconds(30));

// "0a 1b ff" style text of bytes, for readable failure messages and golden tables.
QString hexText(const QByteArray& bytes);
// Bytes from "0a 1b ff" (blanks optional).
QByteArray fromHex(const char* text);

// How a test run in a child process ended.
struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Whether this process runs one test on behalf of its parent (see runInChild).
bool isChildRun();
// Runs the current test again in a child process of this test binary, with `environment` added
// to this process's (an empty value removes the variable). For process-wide state that cannot be
// changed once used, such as the D-Bus client library's buses. The child sees isChildRun().
ChildRun runInChild(const QMap<QString, QString>& environment,
    std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace korvane::test

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
