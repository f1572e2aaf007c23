/*
 * Defines the destructor out of line; derived classes steer the actual window.
 */
#include "core/platform/window_manager.h"

namespace korvane {

WindowManager::~WindowManager() = default;

} // namespace korvane
