#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace korvane {

// The facts of a diagnostic report: named sections, each an ordered list of keys with a value.
// A value is a text, an integer, a boolean or none (a null QVariant). The order is kept wherever
// the sections are shown or sent, which QJsonObject (sorted keys) cannot do.
using ReportSection = QList<std::pair<QString, QVariant>>;
using ReportSections = QList<std::pair<QString, ReportSection>>;

// The sections as one compact JSON object in their own order: texts as JSON strings, integers
// in decimal, booleans as true/false, none as null. Other value types are written as their text.
KORVANE_APP_EXPORT QByteArray reportSectionsJson(const ReportSections& sections);

} // namespace korvane
