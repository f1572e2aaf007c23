#pragma once

#include "core/async/clock.h"
#include "core/transport/serial_link.h"
#include "core/transport/serial_port_info.h"
#include "core/transport/stream_framer.h"
#include "core/transport/transport.h"

#include "korvane_app_export.h"

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

// The transport over a serial port to a radio plugged in by USB, framed both ways; whatever the
// radio prints outside frames arrives on `logs` as text. On connect it opens the port at 115200
// baud (8N1, no flow control, DTR and RTS on) and writes 32 bytes of 0xC3 to wake the radio's
// stream interface. The link is made by the injected factory (a DesktopSerialLink on
// libserialport by default) and is held from a successful connect until the transport closes;
// closing always releases it. Runs on the UI thread except for the link's reader; writes block
// the UI thread for at most one second per attempt.
class KORVANE_APP_EXPORT SerialTransport final : public Transport {
    Q_OBJECT

public:
    using LinkFactory = std::function<std::unique_ptr<SerialLink>()>;

    static constexpr int defaultBaudRate = 115200;
    static constexpr int wakeByteCount = 32;
    static constexpr char wakeByte = char(0xC3);

    // Uses `port.path` and `port.title`; the 700 ms pause before the port is closed runs on
    // `clock`.
    explicit SerialTransport(
        SerialPortInfo port, Clock& clock = Clock::system(), QObject* parent = nullptr);
    SerialTransport(SerialPortInfo port, LinkFactory makeLink, QObject* parent = nullptr);
    ~SerialTransport() override;

    const SerialPortInfo& port() const { return m_port; }
    int baudRate() const { return m_baudRate; }

    // "Serial <title> (<path>)".
    QString description() const override;
    // Raises the link's open errors, or the error of the wake write (the port is released then).
    QCoro::Task<void> connect() override;
    // Raises "порт не открыт" without a link, else the link's write errors.
    QCoro::Task<void> send(QByteArray message) override;
    // Ends the link with "закрыто" unless it had ended already.
    QCoro::Task<void> close() override;

private:
    // Completes `closed` with `reason` and closes the link, unless `closed` has completed.
    QCoro::Task<void> closeWith(QString reason);
    StreamFramer& framer();

    SerialPortInfo m_port;
    int m_baudRate = defaultBaudRate;
    LinkFactory m_makeLink;
    std::unique_ptr<SerialLink> m_link;
    std::optional<StreamFramer> m_framer;
};

} // namespace korvane
