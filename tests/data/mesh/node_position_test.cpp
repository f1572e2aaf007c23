/*
 * Checks which point is shown for a node and what note goes with it. The choice is made among the
 * node's radio point, its mirror point and a remembered good point of each, depending on the
 * correction switch, the jammer zones and the age of the remembered point. Small edit builders
 * fill those groups of fields and are combined per case, and matching builders produce the
 * expected ShownPosition. The table runs through both nodePosition and nodePositionBy, and a
 * second test turns positions into their notes.
 */
#include "data/mesh/node_position.h"

#include "node_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::NodeEdit;
    using test::nodeRow;
    using test::secondsAgo;
    using test::testNow;

    constexpr qint64 day = 86400;

    // One zone; the jammed radio point lies inside it, every other point outside.
    const JammerZones zones(
        { JammerZones::Box { 50, 52, 30, 32 } }, std::nullopt, std::nullopt, false);
    // With no zones no point can count as jammed, which also lets a corrected mirror point win
    // over the radio point when correction is on.
    const JammerZones noZones;

    NodeEdit radioAt(double lat, double lon)
    {
        return [=](Node::Fields& f) {
            f.latitude = lat;
            f.longitude = lon;
        };
    }
    NodeEdit mirrorAt(double lat, double lon, bool corrected)
    {
        return [=](Node::Fields& f) {
            f.mirrorLat = lat;
            f.mirrorLon = lon;
            f.mirrorCorrected = corrected;
        };
    }
    // The time is optional because a remembered point without one must be refused, and a case
    // below needs exactly that.
    NodeEdit radioGood(double lat, double lon, const std::optional<QDateTime>& at)
    {
        return [=](Node::Fields& f) {
            f.radioGoodLat = lat;
            f.radioGoodLon = lon;
            f.radioGoodAt = at;
        };
    }
    NodeEdit mirrorGood(double lat, double lon, const std::optional<QDateTime>& at)
    {
        return [=](Node::Fields& f) {
            f.mirrorGoodLat = lat;
            f.mirrorGoodLon = lon;
            f.mirrorGoodAt = at;
        };
    }
    // Joins several edits into one and applies them in the order given, so a later edit wins where
    // two set the same field.
    NodeEdit all(std::initializer_list<NodeEdit> edits)
    {
        // The edits are copied into a vector because an initializer_list does not own its
        // elements, and they would be gone by the time the returned edit runs.
        return [list = std::vector<NodeEdit>(edits)](Node::Fields& f) {
            for (const NodeEdit& edit : list)
                edit(f);
        };
    }

    const NodeEdit jammedRadio = radioAt(51, 31);
    const NodeEdit plainRadio = radioAt(55.75, 37.62);
    const NodeEdit plainMirror = mirrorAt(55.1, 37.1, false);
    const NodeEdit correctedMirror = mirrorAt(55.2, 37.2, true);
    // Both jammed mirror points lie in the zone, and only the corrected flag separates them: this
    // one is judged by the zones, the next is accepted without that test.
    const NodeEdit jammedMirror = mirrorAt(51.5, 31.5, false);
    const NodeEdit jammedCorrectedMirror = mirrorAt(51.6, 31.6, true);

    // The plain result, with no flags set, stands for the node's own report.
    ShownPosition shown(double lat, double lon) { return ShownPosition { .lat = lat, .lon = lon }; }
    ShownPosition fromMirror(double lat, double lon, bool corrected = false)
    {
        return ShownPosition { .lat = lat, .lon = lon, .corrected = corrected, .mirror = true };
    }
    // Marks a jammed point that is shown because nothing better was found or because correction is
    // off.
    ShownPosition spoofed(double lat, double lon, bool mirror = false)
    {
        return ShownPosition { .lat = lat, .lon = lon, .mirror = mirror, .spoofed = true };
    }
    // A remembered point carries the time it was recorded and is not flagged as spoofed, even
    // though it replaces a jammed one.
    ShownPosition lastGood(double lat, double lon, const QDateTime& at, bool mirror = false)
    {
        return ShownPosition { .lat = lat, .lon = lon, .mirror = mirror, .lastGoodAt = at };
    }

    struct PositionCase {
        const char* name;
        NodeEdit node;
        bool correction;
        const JammerZones& zones;
        std::optional<ShownPosition> expected;
    };

    // The candidate is the radio point, or the mirror point if there is no usable radio point.
    // Outside the zones it is shown as it is. Inside one, with correction on, a usable remembered
    // radio point comes first, and a corrected mirror point or a remembered mirror point can stand
    // in when there is none. If nothing qualifies, the jammed point itself is shown as spoofed.
    TEST(NodePosition, DecisionTable)
    {
        // Exactly (0, 0) counts as no position, but (0, 37.5) is valid because only one coordinate
        // is zero. A remembered point may be up to 5 days old: 432000 seconds passes and 432001
        // fails. It must also have a time, lie outside the zones and not be (0, 0).
        const std::vector<PositionCase> cases {
            // Which points count at all.
            { "no coordinates", {}, true, zones, std::nullopt },
            { "radio point at exactly (0, 0)", radioAt(0, 0), true, noZones, std::nullopt },
            { "radio point with one zero coordinate", radioAt(0, 37.5), true, noZones,
                shown(0, 37.5) },
            { "radio point missing its longitude", [](Node::Fields& f) { f.latitude = 55.0; }, true,
                noZones, std::nullopt },
            { "(0, 0) radio point falls back to the mirror point",
                all({ radioAt(0, 0), plainMirror }), false, noZones, fromMirror(55.1, 37.1) },
            { "mirror point at exactly (0, 0)", mirrorAt(0, 0, true), true, noZones, std::nullopt },

            // Without zones.
            { "radio point, nothing else", plainRadio, false, noZones, shown(55.75, 37.62) },
            { "no zones, correction on: the corrected mirror point wins",
                all({ plainRadio, correctedMirror }), true, noZones, fromMirror(55.2, 37.2, true) },
            { "no zones, correction off: the radio point wins",
                all({ plainRadio, correctedMirror }), false, noZones, shown(55.75, 37.62) },
            { "no zones, correction on, mirror point not corrected: radio point",
                all({ plainRadio, plainMirror }), true, noZones, shown(55.75, 37.62) },
            { "only a corrected mirror point, correction off", correctedMirror, false, noZones,
                fromMirror(55.2, 37.2, true) },

            // With zones, the candidate outside them.
            { "zones, radio point outside: radio point even beside a corrected mirror point",
                all({ plainRadio, correctedMirror }), true, zones, shown(55.75, 37.62) },
            { "zones, no radio point, mirror point outside", plainMirror, true, zones,
                fromMirror(55.1, 37.1) },
            { "a corrected mirror point inside a zone is not tested", jammedCorrectedMirror, false,
                zones, fromMirror(51.6, 31.6, true) },

            // The candidate inside a zone.
            { "jammed, correction off: the jammed point, spoofed",
                all({ jammedRadio, radioGood(55, 37, secondsAgo(4 * day)), correctedMirror }),
                false, zones, spoofed(51, 31) },
            { "jammed, remembered radio point 4 days old",
                all({ jammedRadio, radioGood(55, 37, secondsAgo(4 * day)) }), true, zones,
                lastGood(55, 37, secondsAgo(4 * day)) },
            { "jammed, remembered radio point first, before a corrected mirror point",
                all({ jammedRadio, radioGood(55, 37, secondsAgo(4 * day)), correctedMirror }), true,
                zones, lastGood(55, 37, secondsAgo(4 * day)) },
            { "jammed, remembered radio point exactly 5 days old",
                all({ jammedRadio, radioGood(55, 37, secondsAgo(5 * day)) }), true, zones,
                lastGood(55, 37, secondsAgo(5 * day)) },
            { "jammed, remembered radio point 5 days and a second old",
                all({ jammedRadio, radioGood(55, 37, secondsAgo(5 * day + 1)) }), true, zones,
                spoofed(51, 31) },
            { "jammed, remembered radio point 6 days old, nothing else",
                all({ jammedRadio, radioGood(55, 37, secondsAgo(6 * day)) }), true, zones,
                spoofed(51, 31) },
            { "jammed, remembered radio point 6 days old, corrected mirror point",
                all({ jammedRadio, radioGood(55, 37, secondsAgo(6 * day)), correctedMirror }), true,
                zones, fromMirror(55.2, 37.2, true) },
            { "jammed, corrected mirror point itself in a zone is still taken",
                all({ jammedRadio, jammedCorrectedMirror }), true, zones,
                fromMirror(51.6, 31.6, true) },
            { "jammed, remembered radio point without a time",
                all({ jammedRadio, radioGood(55, 37, std::nullopt) }), true, zones,
                spoofed(51, 31) },
            { "jammed, remembered radio point inside a zone",
                all({ jammedRadio, radioGood(51.9, 31.9, secondsAgo(day)) }), true, zones,
                spoofed(51, 31) },
            { "jammed, remembered radio point at (0, 0)",
                all({ jammedRadio, radioGood(0, 0, secondsAgo(day)) }), true, zones,
                spoofed(51, 31) },
            { "jammed, remembered mirror point 4 days old",
                all({ jammedRadio, plainMirror, mirrorGood(54, 36, secondsAgo(4 * day)) }), true,
                zones, lastGood(54, 36, secondsAgo(4 * day), true) },
            { "jammed, remembered mirror point 6 days old",
                all({ jammedRadio, mirrorGood(54, 36, secondsAgo(6 * day)) }), true, zones,
                spoofed(51, 31) },
            { "jammed mirror candidate, nothing better: spoofed mirror point", jammedMirror, true,
                zones, spoofed(51.5, 31.5, true) },
            { "jammed mirror candidate, remembered mirror point",
                all({ jammedMirror, mirrorGood(54, 36, secondsAgo(day)) }), true, zones,
                lastGood(54, 36, secondsAgo(day), true) },
        };
        for (const PositionCase& c : cases) {
            SCOPED_TRACE(c.name);
            const Node node = nodeRow(1, c.node);
            EXPECT_EQ(nodePosition(node, c.correction, c.zones, testNow), c.expected);
            // The same rules passed as one PositionRules value must give the same answer as the
            // separate arguments.
            EXPECT_EQ(
                nodePositionBy(node, PositionRules { c.correction, c.zones }, testNow), c.expected);
        }
    }

    TEST(NodePosition, NotesSayWhyThePointIsNotTheReportedOne)
    {
        struct Case {
            const char* name;
            ShownPosition position;
            std::optional<QString> note;
        };
        // A mirror point gets no note unless it was corrected, and the mirror flag does not alter
        // the wording for a remembered point. The age is shown in a fitting unit: 345600 seconds
        // becomes 4 days and 1800 seconds becomes 30 minutes.
        const std::vector<Case> cases {
            { "own report", shown(55, 37), std::nullopt },
            { "mirror report", fromMirror(55, 37), std::nullopt },
            { "spoofed", spoofed(51, 31), u"вероятно, подменённая точка (зона глушилки)"_s },
            { "remembered 4 days ago", lastGood(55, 37, secondsAgo(4 * day)),
                u"последняя точка вне зоны глушилки, 4 д назад"_s },
            { "remembered half an hour ago", lastGood(55, 37, secondsAgo(1800), true),
                u"последняя точка вне зоны глушилки, 30 мин назад"_s },
            { "corrected", fromMirror(55, 37, true), u"скорректировано по соседям"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The note is given the same testNow that secondsAgo counts back from, so the ages in
            // the text do not drift with the real clock.
            EXPECT_EQ(positionNote(c.position, testNow), c.note);
        }
    }

} // namespace
} // namespace korvane
