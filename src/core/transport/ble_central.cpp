#include "core/transport/ble_central.h"

namespace korvane {

BleCentral::~BleCentral() = default;

} // namespace korvane
