#pragma once

#include "core/async/clock.h"
#include "core/transport/serial_device.h"
#include "core/transport/serial_link.h"

#include "korvane_app_export.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {

// The serial link of the desktop platforms: one SerialDevice (libserialport unless another is
// injected) and a reader on a background thread that waits for received bytes, reads what is
// waiting without blocking and hands it to the UI thread as one chunk. The hand-over is a locked
// inbox plus one queued wake-up per batch, so no data travels inside Qt's cross-thread events.
// Writes are blocking device calls on the UI thread, each attempt limited to one second.
//
// The reader is always stopped and joined before the device is closed, so the two threads never
// race on a closed port; the wait for input is bounded, so stopping takes at most one poll
// interval. close() lets 700 ms pass on the injected clock between stopping the reader and
// closing the port; destroying an open link closes the port at once. Single use: once closed, a
// link stays closed.
class KORVANE_APP_EXPORT DesktopSerialLink final : public SerialLink {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds writeAttemptLimit { 1000 };
    static constexpr std::chrono::milliseconds closeDelay { 700 };
    static constexpr std::chrono::milliseconds readerPollInterval { 50 };

    explicit DesktopSerialLink(Clock& clock = Clock::system(), QObject* parent = nullptr);
    DesktopSerialLink(
        Clock& clock, std::unique_ptr<SerialDevice> device, QObject* parent = nullptr);
    ~DesktopSerialLink() override;

    bool isOpen() const { return m_open; }

    // Raises the library's error when the port is unknown, "не удалось открыть <path>: <text>"
    // when it cannot be opened, and the library's error when the line settings cannot be
    // applied; in every case the port handle has been released.
    void open(const QString& path, int baudRate) override;
    // Raises "порт закрыт" when the port is not open, the library's error when a write fails,
    // and "запись в порт не удалась" when an attempt stores no byte.
    void write(QByteArrayView bytes) override;
    QCoro::Task<void> close() override;

private:
    // What the reader hands to the UI thread, in the order it happened.
    struct Input {
        enum class Kind { Chunk, Failure, End };
        Kind kind;
        QByteArray chunk;
        QString message;
    };

    void readLoop(std::stop_token stop, SerialDevice& device);
    // Reader thread: queues one input and wakes the UI thread unless a wake-up is on its way.
    void hand(Input input);
    // UI thread: emits everything queued so far.
    Q_INVOKABLE void drainInbox();
    void stopReader();

    Clock& m_clock;
    std::unique_ptr<SerialDevice> m_device;
    std::jthread m_reader;
    bool m_open = false;

    // Shared with the reader thread; guarded by m_inboxLock.
    std::mutex m_inboxLock;
    std::vector<Input> m_inbox;
    bool m_wakePending = false;
};

} // namespace korvane
