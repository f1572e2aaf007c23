#pragma once

#include "core/async/clock.h"
#include "data/mesh/position_fix.h"

#include "korvane_app_export.h"

#include <QCoroTask>

namespace korvane {

class LocationService;

// The computer's current location as a fix taken now on `clock` (an altitude of exactly 0 counts
// as none). Raises PlatformError with LocationService::serviceOffText when there is no location
// service or it is switched off, and with noAccessText when access is refused after asking once,
// or refused for good; the reading's own failures pass through. UI thread.
KORVANE_APP_EXPORT QCoro::Task<PositionFix> phoneFix(LocationService* location, Clock& clock);

} // namespace korvane
