#pragma once

#include "korvane_app_export.h"

#include <QChar>
#include <QString>

namespace korvane {

// A number as text with a fixed count of decimals, rounded half away from zero on the value the
// double really holds (7.25 gives "7.3", -7.25 gives "-7.3", while 1.005, stored just below that,
// gives "1.00"). printf and QString::number round exact ties to even instead, which shows
// quarter-decibel signal values one step off. Not-finite values come out as "nan", "inf" or
// "-inf". Pure, safe on any thread.
KORVANE_APP_EXPORT QString decimalText(double value, int decimals, QChar separator = u'.');

} // namespace korvane
