#pragma once

#include "core/transport/serial_device.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace korvane::test {

// A serial port through plain POSIX termios, for pseudo-terminals (which the application's
// serial library cannot open). Sets the same line settings; DTR and RTS are asked for but their
// failure is ignored, since a pseudo-terminal has no modem lines. Reports what happened to the
// shared probe so that a test can see whether and how often the port was opened and closed.
class TermiosSerialDevice final : public SerialDevice {
public:
    struct Probe {
        std::atomic<int> opens { 0 };
        std::atomic<int> closes { 0 };
        // When set, every write fails with this text (read on the UI thread only).
        std::optional<QString> writeFailure;
    };

    explicit TermiosSerialDevice(std::shared_ptr<Probe> probe = std::make_shared<Probe>());
    ~TermiosSerialDevice() override;

    Result find(const QString& path) override;
    Result open() override;
    Result configure(int baudRate) override;
    Result waitForInput(std::chrono::milliseconds limit) override;
    Result bytesWaiting() override;
    Result read(char* into, qint64 size) override;
    Result write(QByteArrayView bytes, std::chrono::milliseconds limit) override;
    void close() override;

private:
    std::shared_ptr<Probe> m_probe;
    QString m_path;
    int m_fd = -1;
};

} // namespace korvane::test
