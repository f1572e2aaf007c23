#pragma once

#include "korvane_app_export.h"

#include <QStringView>

// The radio's firmware version text ("2.7.18.fb3bf78") and the one test every firmware gate of
// the configuration sections uses.
namespace korvane {

// Part `index` (0 major, 1 minor, 2 patch) of the dot-separated version text as a whole decimal
// number: only digits count ("v2" and "18abc" are not numbers, and neither is a blank or a sign),
// and a part that is missing, not a number or beyond 64 bits gives 0.
KORVANE_APP_EXPORT qint64 firmwareVersionPart(QStringView firmware, int index);

// True when `firmware` is at least 2.`minor`.`patch`: any major above 2, or major 2 with a larger
// minor, or the same minor and at least `patch`. Parts beyond the patch are ignored, so
// "2.7.18.abc" is at least 2.7.13; "2.8" is at least 2.8.0; "v2.8" and an empty text are at least
// nothing.
KORVANE_APP_EXPORT bool firmwareAtLeast(QStringView firmware, int minor, int patch = 0);

} // namespace korvane
