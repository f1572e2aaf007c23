#pragma once

#include "korvane_app_export.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// One accent colour the user can pick: the key stored in "app.accent" (and "app.mentionColor"),
// its Russian title and the opaque colour that seeds the theme.
struct KORVANE_APP_EXPORT Accent {
    QString key;
    QString title;
    QColor color;

    // Every accent, in the order the settings list them: teal, green, blue, indigo, purple, pink,
    // orange.
    static const QList<Accent>& all();
    // The accent of a key, exactly as stored; none for any other text.
    static std::optional<Accent> byKey(const QString& key);

    friend bool operator==(const Accent&, const Accent&) = default;
};

// The theme accent of the stored text: the accent of that key, teal for anything else (unset
// included).
KORVANE_APP_EXPORT Accent parseAccent(const std::optional<QString>& stored);

// The colour that marks messages mentioning the user: none (no marking) for exactly "off", the
// accent of the stored key, green for anything else (unset included).
KORVANE_APP_EXPORT std::optional<Accent> parseMentionColor(const std::optional<QString>& stored);

} // namespace korvane
