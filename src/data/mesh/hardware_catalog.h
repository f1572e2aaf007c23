#pragma once

#include "korvane_app_export.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The catalog of radio boards by hardware model number: display name, support level and the
// application's pictures of the board, with the texts of the node details' board card. Models the
// catalog does not list fall back to their schema name. Constant data, safe on any thread.
namespace korvane {

// How well the firmware supports a board, in the order of the catalog's level numbers 0 to 3.
enum class SupportLevel { discontinued, flagship, niche, legacy };

// The board card's heading for the level ("Поддерживаемое устройство").
KORVANE_APP_EXPORT QString supportLevelSectionTitle(SupportLevel level);
// The board card's sentence for the level.
KORVANE_APP_EXPORT QString supportLevelDescription(SupportLevel level);

// One catalog row.
struct HardwareInfo {
    // Picture file names under "assets/hw/", in display order; may be empty.
    QStringList images;
    // Index into SupportLevel's order.
    int level = 0;
    QString name;

    friend bool operator==(const HardwareInfo&, const HardwareInfo&) = default;
};

// Every row, by hardware model number.
KORVANE_APP_EXPORT const QMap<int, HardwareInfo>& hardwareCatalog();

// The row of the model, or none.
KORVANE_APP_EXPORT std::optional<HardwareInfo> hardwareInfo(qint64 model);
// The row's name; without a row the schema's enum name of the model ("LORA_TYPE"); for a number
// the schema does not list, the number as decimal text.
KORVANE_APP_EXPORT QString hardwareName(qint64 model);
// "assets/hw/" and each picture of the model's row, in order; empty without a row or pictures.
KORVANE_APP_EXPORT QStringList hardwareImageAssets(qint64 model);
// The board card's heading: the Linux-native node (37) is the community's own; otherwise the
// heading of the row's level, "Снято с поддержки" for a level outside 0…3 or no row.
KORVANE_APP_EXPORT QString hardwareSectionTitle(
    qint64 model, const std::optional<HardwareInfo>& entry);
// The board card's sentence, chosen like hardwareSectionTitle.
KORVANE_APP_EXPORT QString hardwareDescription(
    qint64 model, const std::optional<HardwareInfo>& entry);

} // namespace korvane
