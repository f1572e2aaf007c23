/*
 * Holds the out-of-line virtual destructor of the abstract serial link.
 */
#include "core/transport/serial_link.h"

namespace korvane {

SerialLink::~SerialLink() = default;

} // namespace korvane
