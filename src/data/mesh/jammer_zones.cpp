/*
 * Tests points against jammed areas and converts those areas to and from JSON. decode() parses the
 * stored text and leaves the checking to fromJson(), which rejects the whole value when a box is
 * malformed. encode() goes through toJsonText(), which must keep the same keys and conditions as
 * toJson(), since fromJson() reads both forms.
 */
#include "data/mesh/jammer_zones.h"

#include "core/common/json_object_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    std::optional<double> numberAt(const QJsonObject& object, QLatin1StringView key)
    {
        const QJsonValue value = object.value(key);
        if (!value.isDouble())
            return std::nullopt;
        return value.toDouble();
    }

    QByteArray boxJson(const JammerZones::Box& box)
    {
        return JsonObjectWriter()
            .add(u"lat_min", box.latMin)
            .add(u"lat_max", box.latMax)
            .add(u"lon_min", box.lonMin)
            .add(u"lon_max", box.lonMax)
            .toJson();
    }

} // namespace

JammerZones::JammerZones(QList<Box> boxes, std::optional<double> islandLatBelow,
    std::optional<double> islandLonBelow, bool zeroIsBad)
    : m_boxes(std::move(boxes))
    , m_islandLatBelow(islandLatBelow)
    , m_islandLonBelow(islandLonBelow)
    , m_zeroIsBad(zeroIsBad)
{
}

// Any one test is enough. Island limits are exclusive, unlike box bounds: with both at 1, (0.5,
// -0.9) is bad, but (1, 0) is not bad on the island's account.
bool JammerZones::isBad(double lat, double lon) const
{
    if (m_zeroIsBad && lat == 0 && lon == 0)
        return true;
    // hasIsland() must come first, because the limits are dereferenced right after it.
    if (hasIsland() && std::abs(lat) < *m_islandLatBelow && std::abs(lon) < *m_islandLonBelow)
        return true;
    for (const Box& box : m_boxes) {
        // Plain comparisons without wrapping: a box whose lonMin exceeds its lonMax holds no
        // point, so an area across the 180th meridian takes two boxes.
        if (box.latMin <= lat && lat <= box.latMax && box.lonMin <= lon && lon <= box.lonMax)
            return true;
    }
    return false;
}

bool JammerZones::isEmpty() const { return m_boxes.isEmpty() && !hasIsland() && !m_zeroIsBad; }

JammerZones JammerZones::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Valid JSON with an array at the top level is turned away here too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return fromJson(document.object()).value_or(JammerZones());
}

QString JammerZones::encode() const { return QString::fromUtf8(toJsonText()); }

std::optional<JammerZones> JammerZones::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QJsonValue zones = object.value("zones"_L1);
    // An empty list is accepted and means no boxes; a missing list makes the value unreadable.
    if (!zones.isArray())
        return std::nullopt;
    QList<Box> boxes;
    for (const QJsonValue entry : zones.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject box = entry.toObject();
        const auto latMin = numberAt(box, "lat_min"_L1);
        const auto latMax = numberAt(box, "lat_max"_L1);
        const auto lonMin = numberAt(box, "lon_min"_L1);
        const auto lonMax = numberAt(box, "lon_max"_L1);
        // A zone list with a broken entry may miss the very area that matters; trusting the
        // rest would mark points as good that the service meant to flag.
        if (!latMin || !latMax || !lonMin || !lonMax)
            return std::nullopt;
        boxes.append(Box { *latMin, *latMax, *lonMin, *lonMax });
    }
    // The island is read more leniently than the boxes: if either limit is missing or not a
    // number, hasIsland() is false and the rest still counts.
    std::optional<double> latBelow;
    std::optional<double> lonBelow;
    const QJsonValue island = object.value("null_island"_L1);
    if (island.isObject()) {
        latBelow = numberAt(island.toObject(), "abs_lat_lt"_L1);
        lonBelow = numberAt(island.toObject(), "abs_lon_lt"_L1);
    }
    // Only a JSON true switches this on; 1 or "true" leaves it off.
    const QJsonValue excludeZero = object.value("exclude_zero"_L1);
    return JammerZones(
        std::move(boxes), latBelow, lonBelow, excludeZero.isBool() && excludeZero.toBool());
}

QJsonObject JammerZones::toJson() const
{
    QJsonArray zones;
    for (const Box& box : m_boxes) {
        zones.append(QJsonObject { { "lat_min"_L1, box.latMin }, { "lat_max"_L1, box.latMax },
            { "lon_min"_L1, box.lonMin }, { "lon_max"_L1, box.lonMax } });
    }
    QJsonObject json { { "zones"_L1, zones }, { "exclude_zero"_L1, m_zeroIsBad } };
    // An island with a single limit has no effect in isBad(), so it is not written.
    if (hasIsland()) {
        json.insert("null_island"_L1,
            QJsonObject {
                { "abs_lat_lt"_L1, *m_islandLatBelow }, { "abs_lon_lt"_L1, *m_islandLonBelow } });
    }
    return json;
}

// Written by hand rather than from toJson(): QJsonObject sorts its keys, and the stored form keeps
// the order "zones", "null_island", "exclude_zero".
QByteArray JammerZones::toJsonText() const
{
    QByteArray zones = "[";
    for (const Box& box : m_boxes) {
        // The opening bracket alone has size 1, so the first box gets no comma before it.
        if (zones.size() > 1)
            zones += ',';
        zones += boxJson(box);
    }
    zones += ']';
    JsonObjectWriter writer;
    // The list is already finished JSON and goes in as it stands.
    writer.addRaw(u"zones", zones);
    if (hasIsland()) {
        writer.addRaw(u"null_island",
            JsonObjectWriter()
                .add(u"abs_lat_lt", *m_islandLatBelow)
                .add(u"abs_lon_lt", *m_islandLonBelow)
                .toJson());
    }
    writer.add(u"exclude_zero", m_zeroIsBad);
    return writer.toJson();
}

} // namespace korvane
