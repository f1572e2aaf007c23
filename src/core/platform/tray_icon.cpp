/*
 * Defines the destructor out of line; derived classes provide the status display.
 */
#include "core/platform/tray_icon.h"

namespace korvane {

TrayIcon::~TrayIcon() = default;

} // namespace korvane
