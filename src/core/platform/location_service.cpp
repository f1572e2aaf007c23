#include "core/platform/location_service.h"

namespace korvane {

LocationService::~LocationService() = default;

} // namespace korvane
