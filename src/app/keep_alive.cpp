#include "app/keep_alive.h"

namespace korvane {

KeepAlive::~KeepAlive() = default;

} // namespace korvane
