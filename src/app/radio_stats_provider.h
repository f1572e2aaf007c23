#pragma once

#include "app/async_value.h"
#include "app/provider.h"
#include "data/mesh/radio_stats.h"

#include "korvane_app_export.h"

namespace korvane {

// The own radio's counters for the connection screen: loading (no value) until the session
// knows the own node number, then RadioStats::of over the node and channel rows of the node
// database in use, computed again after every change of those tables, of the database or of
// the session. Disposed once no screen follows it.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<RadioStats>> radioStatsProvider;

} // namespace korvane
