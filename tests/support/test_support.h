#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace korvane::test {

// Runs the Qt event loop until `condition` holds or `timeout` passes; true when it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// "0a 1b ff" style text of bytes, for readable failure messages and golden tables.
QString hexText(const QByteArray& bytes);
// Bytes from "0a 1b ff" (blanks optional).
QByteArray fromHex(const char* text);

} // namespace korvane::test
