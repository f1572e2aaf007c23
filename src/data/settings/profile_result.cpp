/*
 * Judges an import by its failures alone; committed plays no part.
 */
#include "data/settings/profile_result.h"

namespace korvane {

bool ProfileResult::ok() const { return !failedStep && !error && notApplied.isEmpty(); }

} // namespace korvane
