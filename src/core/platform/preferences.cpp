/*
 * Defines the destructor for a store whose reading and writing derived classes supply.
 */
#include "core/platform/preferences.h"

namespace korvane {

Preferences::~Preferences() = default;

} // namespace korvane
