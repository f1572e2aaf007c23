#pragma once

#include "core/transport/serial_port_source.h"

#include "korvane_app_export.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <QCoroTask>

namespace korvane {

// One serial port offered by the connection screen.
struct KORVANE_APP_EXPORT SerialPortInfo {
    QString path; // the system path, as the serial library names it
    QString title; // USB product, else the port description, else the path
    QString subtitle; // the path and, when known, " · " and the USB manufacturer

    friend bool operator==(const SerialPortInfo&, const SerialPortInfo&) = default;
};

// The serial ports present, in the library's order, skipping the "/tty." call-in twins of
// macOS devices (their "/cu." devices are listed). Texts the library gives are read as UTF-8,
// or byte for byte when they are not valid UTF-8, then repaired by fixAnsiText. Runs on the
// calling thread and opens no port; raises TransportError when the ports cannot be listed.
KORVANE_APP_EXPORT QCoro::Task<QList<SerialPortInfo>> listSerialPorts();
// The same listing from the given source.
KORVANE_APP_EXPORT QList<SerialPortInfo> listSerialPorts(SerialPortSource& source);

} // namespace korvane

Q_DECLARE_METATYPE(korvane::SerialPortInfo)
