#pragma once

#include "core/transport/serial_device.h"

struct sp_port;
struct sp_event_set;

namespace korvane {

// One serial port through libserialport. Holds the port handle from find() until close() (or
// destruction) and the event set the reader waits on.
class LibSerialPortDevice final : public SerialDevice {
public:
    LibSerialPortDevice() = default;
    ~LibSerialPortDevice() override;
    LibSerialPortDevice(const LibSerialPortDevice&) = delete;
    LibSerialPortDevice& operator=(const LibSerialPortDevice&) = delete;

    Result find(const QString& path) override;
    Result open() override;
    Result configure(int baudRate) override;
    Result waitForInput(std::chrono::milliseconds limit) override;
    Result bytesWaiting() override;
    Result read(char* into, qint64 size) override;
    Result write(QByteArrayView bytes, std::chrono::milliseconds limit) override;
    void close() override;

    // The failure for a negative libserialport result: the system's message when the library
    // reports a system failure (read at once, before another call can change it), otherwise a
    // short description of the code. `code` must be negative.
    static Result failure(int code);

private:
    sp_port* m_port = nullptr;
    sp_event_set* m_events = nullptr;
    bool m_open = false;
};

} // namespace korvane
