/*
 * Supplies the one system port source, created on first use and shared by all callers.
 */
#include "core/transport/serial_port_source.h"

#include "core/transport/lib_serial_port_source.h"

namespace korvane {

SerialPortSource::~SerialPortSource() = default;

SerialPortSource& SerialPortSource::system()
{
    static LibSerialPortSource source;
    return source;
}

} // namespace korvane
