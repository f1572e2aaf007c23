/*
 * Holds the out-of-line virtual destructor of the abstract serial port interface.
 */
#include "core/transport/serial_device.h"

namespace korvane {

SerialDevice::~SerialDevice() = default;

} // namespace korvane
