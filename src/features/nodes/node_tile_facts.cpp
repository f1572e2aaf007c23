#include "features/nodes/node_tile_facts.h"

#include "core/common/number_text.h"
#include "core/proto/mesh.h"
#include "data/mesh/hardware_catalog.h"
#include "data/mesh/last_heard_text.h"
#include "data/mesh/node_position.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

QColor NodeTileFacts::qualityColor(SignalQuality quality)
{
    switch (quality) {
    case SignalQuality::good:
        return QColor::fromRgba(goodColor);
    case SignalQuality::fair:
        return QColor::fromRgba(fairColor);
    case SignalQuality::bad:
        return QColor::fromRgba(badColor);
    case SignalQuality::none:
        break;
    }
    return QColor::fromRgba(noneColor);
}

SignalQuality NodeTileFacts::rssiQuality(qint64 rssi)
{
    if (rssi >= -114)
        return SignalQuality::good;
    if (rssi >= -119)
        return SignalQuality::fair;
    if (rssi >= -125)
        return SignalQuality::bad;
    return SignalQuality::none;
}

std::optional<QString> NodeTileFacts::rowPreset(const Node& node, const QString& ownPreset)
{
    if (node.modemPreset() && !node.modemPreset()->isEmpty())
        return node.modemPreset();
    if (node.onRadio())
        return ownPreset;
    return std::nullopt;
}

NodeTileFacts NodeTileFacts::of(
    const Node& node, const NodeLayout& layout, const QString& ownPreset, const QDateTime& now)
{
    NodeTileFacts facts;
    facts.num = node.num();
    const QString id = proto::nodeIdString(quint32(node.num()));
    facts.title = node.longName().isEmpty() ? id : node.longName();
    facts.shortName = node.shortName();
    const std::optional<QString> preset = rowPreset(node, ownPreset);

    if (layout.shows(NodeRowField::publicKey)) {
        if (node.newPublicKey()) {
            facts.keyIcon = u"key_off"_s;
            facts.keyTip = u"Несоответствие открытого ключа"_s;
            facts.keyColor = QColor::fromRgba(noneColor);
        } else if (node.publicKey() && !node.publicKey()->isEmpty()) {
            facts.keyIcon = u"key"_s;
            facts.keyTip = u"Есть публичный ключ"_s;
            facts.keyColor = QColor::fromRgba(goodColor);
        } else {
            facts.keyIcon = u"key"_s;
            facts.keyTip = u"Нет публичного ключа"_s;
            facts.keyColor = QColor::fromRgba(noneColor);
        }
    }

    QStringList line;
    if (layout.shows(NodeRowField::id))
        line << id;
    if (layout.shows(NodeRowField::role))
        line << roleName(node.role());
    if (layout.shows(NodeRowField::preset) && preset)
        line << *preset;
    if (layout.shows(NodeRowField::hardware) && node.hwModel() != 0)
        line << hardwareName(node.hwModel());
    if (layout.shows(NodeRowField::firmware) && node.firmwareVersion())
        line << shortFirmware(*node.firmwareVersion());
    facts.subtitle = line.join(u" · "_s);

    if (layout.shows(NodeRowField::lastHeard) && node.lastHeard()) {
        const bool recent = heardRecently(node.lastHeard(), now);
        facts.chips << Chip { {}, lastHeardText(*node.lastHeard(), now), {},
            recent ? QColor::fromRgba(goodColor) : QColor() };
    }
    // A negative count is a broken report, not a distance.
    if (layout.shows(NodeRowField::hops) && node.hopsAway() && *node.hopsAway() >= 0) {
        facts.chips << Chip { u"route"_s,
            *node.hopsAway() == 0 ? u"direct"_s : QString::number(*node.hopsAway()), {}, {} };
    }
    if (layout.shows(NodeRowField::position) && nodePosition(node, false, {}, now))
        facts.chips << Chip { u"location_on"_s, {}, u"Есть координаты"_s, {} };
    if (node.isUnmessagable())
        facts.chips << Chip { u"phone_disabled"_s, {}, u"Неконтролируемый"_s, {} };
    if (layout.shows(NodeRowField::signal) && node.snr() && std::isfinite(*node.snr())) {
        facts.chips << Chip { u"signal_cellular_alt"_s,
            formatDecimal(*node.snr(), 1, u'.') + u" dB"_s, {},
            qualityColor(snrQuality(preset, *node.snr())) };
    }
    if (layout.shows(NodeRowField::signal) && node.rssi()) {
        facts.chips << Chip { u"settings_input_antenna"_s,
            QString::number(*node.rssi()) + u" dBm"_s, {},
            qualityColor(rssiQuality(*node.rssi())) };
    }
    if (layout.shows(NodeRowField::mqtt) && node.viaMqtt())
        facts.chips << Chip { {}, u"MQTT"_s, {}, {} };

    facts.mirrorOnly = !node.onRadio();
    facts.ignored = node.isIgnored();
    facts.favorite = node.isFavorite();
    return facts;
}

QVariantMap NodeTileFacts::toVariant() const
{
    QVariantList chipList;
    chipList.reserve(chips.size());
    for (const Chip& chip : chips) {
        chipList << QVariantMap { { u"icon"_s, chip.icon }, { u"text"_s, chip.text },
            { u"tip"_s, chip.tip }, { u"color"_s, chip.color },
            { u"tinted"_s, chip.color.isValid() } };
    }
    return QVariantMap {
        { u"num"_s, double(num) },
        { u"title"_s, title },
        { u"shortName"_s, shortName },
        { u"subtitle"_s, subtitle },
        { u"keyIcon"_s, keyIcon },
        { u"keyTip"_s, keyTip },
        { u"keyColor"_s, keyColor },
        { u"chips"_s, chipList },
        { u"mirrorOnly"_s, mirrorOnly },
        { u"ignored"_s, ignored },
        { u"favorite"_s, favorite },
    };
}

} // namespace korvane
