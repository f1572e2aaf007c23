#pragma once

#include "korvane_app_export.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>

namespace korvane {

// The raw calls a serial link makes on one port: find it, open it, apply the line settings,
// wait for and read received bytes, write, close. The application's implementation sits on
// libserialport; tests put a termios port over a pseudo-terminal behind the same calls, so the
// link's reader thread, writes and close run unchanged over either.
//
// Threads: after open, the reader-side calls (waitForInput, bytesWaiting, read) run on the
// link's reader thread while write runs on the UI thread, which the underlying libraries allow
// for one port. find, open, configure and close run on the UI thread while no reader runs.
// A call that fails says so in its Result, with the library's message when it gave one.
class KORVANE_APP_EXPORT SerialDevice {
public:
    struct Result {
        qint64 value = 0; // byte count where the call has one
        bool failed = false;
        QString message; // the library's text of the failure; may be empty

        static Result ok(qint64 value = 0) { return { value, false, {} }; }
        static Result failure(QString message) { return { 0, true, std::move(message) }; }
    };

    virtual ~SerialDevice();

    // Looks the port up by its path; fails when the library does not know it.
    virtual Result find(const QString& path) = 0;
    // Opens the found port for reading and writing.
    virtual Result open() = 0;
    // 8 data bits, no parity, 1 stop bit, no flow control, DTR and RTS on, at `baudRate`.
    virtual Result configure(int baudRate) = 0;
    // Returns once received data or an error is pending, or after `limit`.
    virtual Result waitForInput(std::chrono::milliseconds limit) = 0;
    // How many received bytes can be read at once.
    virtual Result bytesWaiting() = 0;
    // Reads up to `size` bytes without blocking; the value is the count read.
    virtual Result read(char* into, qint64 size) = 0;
    // Writes `bytes`, blocking at most `limit`; the value is the count written, which is short
    // when the limit passed first.
    virtual Result write(QByteArrayView bytes, std::chrono::milliseconds limit) = 0;
    // Closes the port if it is open and releases it; safe to call in any state, and again.
    virtual void close() = 0;
};

} // namespace korvane
