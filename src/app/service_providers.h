#pragma once

// The background services that live for the whole run once the application view subscribes to
// them: each is rebuilt when what it depends on changes and disposed with its value.

#include "app/provider.h"

#include "korvane_app_export.h"

#include <memory>

namespace korvane {

class PositionService;

// The started position service over a sharer bound to the radio session, while "position.share"
// is on and the radio can send; null otherwise. Rebuilt (the previous one disposed) when
// sharing, readiness, the interval or the node database changes; a change notifier (every
// status change).
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<PositionService>> positionServiceProvider;

} // namespace korvane
