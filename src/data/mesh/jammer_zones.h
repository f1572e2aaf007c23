#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// Areas where GPS is jammed or spoofed, as the mirror service publishes them, and the one test
// every position choice applies: a reported point inside a zone is not to be trusted. An immutable
// value; the stored form is the JSON object of the setting "mirror.jammerZones". Reading never
// fails: anything unreadable gives the empty zones, under which every point passes.
class KORVANE_APP_EXPORT JammerZones {
public:
    // Bounds in degrees, inclusive.
    struct Box {
        double latMin = 0;
        double latMax = 0;
        double lonMin = 0;
        double lonMax = 0;

        bool operator==(const Box&) const = default;
    };

    JammerZones() = default;
    JammerZones(QList<Box> boxes, std::optional<double> islandLatBelow,
        std::optional<double> islandLonBelow, bool zeroIsBad);

    const QList<Box>& boxes() const { return m_boxes; }
    // Half-height and half-width of the box around (0, 0) treated as jammed; it applies only when
    // both are given.
    const std::optional<double>& islandLatBelow() const { return m_islandLatBelow; }
    const std::optional<double>& islandLonBelow() const { return m_islandLonBelow; }
    // The exact point (0, 0) is jammed.
    bool zeroIsBad() const { return m_zeroIsBad; }

    bool isBad(double lat, double lon) const;
    // True when no point can be bad: no box, no complete island box, zero not jammed.
    bool isEmpty() const;

    // The stored text; nothing, empty or unreadable text gives the empty zones.
    static JammerZones decode(const std::optional<QString>& text);
    QString encode() const;
    // None unless the value is an object with a "zones" list whose every entry is a box object.
    static std::optional<JammerZones> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;

    bool operator==(const JammerZones&) const = default;

private:
    bool hasIsland() const { return m_islandLatBelow && m_islandLonBelow; }
    QByteArray toJsonText() const;

    QList<Box> m_boxes;
    std::optional<double> m_islandLatBelow;
    std::optional<double> m_islandLonBelow;
    bool m_zeroIsBad = false;
};

} // namespace korvane
