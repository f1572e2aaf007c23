#pragma once

#include "data/database/nodes_table.h"
#include "data/mesh/node_facts.h"
#include "data/mesh/node_layout.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvane {

// Everything one node row shows, worked out from the node, the row layout, the own radio's modem
// preset and the current time: the title, the " · " line, the key badge, the fact chips with
// their colours and the trailing badges. The row view only draws these. Pure and usable from any
// thread.
class KORVANE_APP_EXPORT NodeTileFacts {
public:
    // One fact chip: an optional icon ligature, its text (may be empty for an icon alone), a
    // tooltip, and the colour of icon and text (invalid: the theme's secondary text colour).
    struct Chip {
        QString icon;
        QString text;
        QString tip;
        QColor color;

        bool operator==(const Chip&) const = default;
    };

    static constexpr QRgb goodColor = 0xFF43A047;
    static constexpr QRgb fairColor = 0xFFFFA000;
    static constexpr QRgb badColor = 0xFFF4511E;
    static constexpr QRgb noneColor = 0xFFE53935;

    static QColor qualityColor(SignalQuality quality);
    // At least −114 dBm good, −119 fair, −125 bad, below that none.
    static SignalQuality rssiQuality(qint64 rssi);
    // The node's own preset when it reported one; else the own radio's for a node on the radio.
    static std::optional<QString> rowPreset(const Node& node, const QString& ownPreset);

    static NodeTileFacts of(
        const Node& node, const NodeLayout& layout, const QString& ownPreset, const QDateTime& now);

    // The facts as the row view reads them: num, title, shortName, subtitle, keyIcon, keyTip,
    // keyColor, chips (maps of icon, text, tip, color, tinted), mirrorOnly, ignored, favorite.
    QVariantMap toVariant() const;

    qint64 num = 0;
    QString title;
    QString shortName;
    QString subtitle;
    // No badge while empty.
    QString keyIcon;
    QString keyTip;
    QColor keyColor;
    QList<Chip> chips;
    bool mirrorOnly = false;
    bool ignored = false;
    bool favorite = false;

    bool operator==(const NodeTileFacts&) const = default;
};

} // namespace korvane
