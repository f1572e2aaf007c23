/*
 * Gives the abstract notification interface its one out-of-line definition; derived services do
 * the showing.
 */
#include "core/platform/notification_service.h"

namespace korvane {

NotificationService::~NotificationService() = default;

} // namespace korvane
