/*
 * Defines the destructor out of line; derived classes name the view component.
 */
#include "core/platform/web_view_service.h"

namespace korvane {

WebViewService::~WebViewService() = default;

} // namespace korvane
