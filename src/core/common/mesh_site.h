#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The secure web address of the mesh project's public site ("https://host", no closing slash),
// in front of the paths of the links people share: contacts and channels. Read from the build
// settings, the one place that names it; empty when this build names none, and then no such link
// is offered.
KORVANE_APP_EXPORT QString meshSiteAddress();

} // namespace korvane
