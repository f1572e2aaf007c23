#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The groups of a profile import the user chooses between, in the order the review dialog
// lists them.
enum class ProfileSection {
    owner,
    device,
    modules,
    personalization,
    fixedPosition,
    network,
    security,
    channels,
};

// The short Russian title the review dialog shows for `section`.
KORVANE_APP_EXPORT QString profileSectionTitle(ProfileSection section);

} // namespace korvane
