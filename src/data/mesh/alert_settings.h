#pragma once

#include "data/mesh/alert_kind.h"
#include "korvane_app_export.h"

#include <QMap>
#include <QString>

namespace korvane {

// Which kinds of message alerts the user wants. Every kind is wanted until the settings are
// read, and stays wanted unless its setting holds "false".
struct KORVANE_APP_EXPORT AlertSettings {
    bool direct = true;
    bool reaction = true;
    bool reply = true;
    bool mention = true;

    // The switch of `kind`.
    bool wants(AlertKind kind) const;

    // The switches in the settings table's values ("notify.direct", "notify.reaction",
    // "notify.reply", "notify.mention").
    static AlertSettings fromSettings(const QMap<QString, QString>& settings);

    friend bool operator==(const AlertSettings&, const AlertSettings&) = default;
};

} // namespace korvane
