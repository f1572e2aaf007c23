#pragma once

#include "core/async/clock.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QString>

namespace korvane {

// How long ago a moment was, in short Russian: "только что", "5 мин назад", "3 ч назад",
// "2 д назад" (whole units, rounded down). A moment after `now` (a clock running ahead) reads as
// "только что".
KORVANE_APP_EXPORT QString lastHeardText(
    const QDateTime& moment, const QDateTime& now = Clock::system().now());

} // namespace korvane
