/*
 * Defines the destructor out of line; derived classes provide the screen list.
 */
#include "core/platform/screen_info.h"

namespace korvane {

ScreenInfo::~ScreenInfo() = default;

} // namespace korvane
