#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// The texts of a setting stored as a JSON array of texts, in order; items that are not texts are
// skipped. None, an empty text, broken JSON or JSON that is not an array give an empty list: a
// damaged setting reads as its default and never fails.
KORVANE_APP_EXPORT QStringList decodeStringList(const std::optional<QString>& text);
// The texts as the compact JSON array such a setting stores.
KORVANE_APP_EXPORT QString encodeStringList(const QStringList& texts);

} // namespace korvane
