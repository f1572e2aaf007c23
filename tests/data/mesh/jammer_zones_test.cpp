/*
 * Checks the zones in which a position is not believed: reading them from stored JSON text,
 * testing points against them and writing them back. The decode table compares the decoded object
 * with an expected one and then probes it with points, so both the content and its effect are
 * covered. The encode test goes the other way and sends its own output through decode again. The
 * last test covers the JSON entry point, which reports unusable input instead of turning it into
 * empty zones.
 */
#include "data/mesh/jammer_zones.h"

#include "node_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Box = JammerZones::Box;

    // A point and the answer isBad must give for it.
    struct Probe {
        double lat;
        double lon;
        bool bad;
    };

    // One stored text with the zones it must decode to. A case without probes checks the decoded
    // object only.
    struct DecodeCase {
        const char* name;
        // No value stands for nothing stored, which is a different input from an empty text; both
        // decode to empty zones.
        std::optional<QString> stored;
        JammerZones expected;
        std::vector<Probe> probes;
    };

    // Bounds in the order lat_min, lat_max, lon_min, lon_max, the latitude pair first. The point
    // 51, 31 lies inside and is used as the probe for this box.
    const Box kyivBox { 50, 52, 30, 32 };

    // Decoding never reports an error; unusable text gives empty zones. The strictness differs by
    // part: a bad island bound is left out alone, while one bad box entry discards all of it, the
    // good boxes, the island and the zero flag included.
    TEST(JammerZones, DecodeAndTestPoints)
    {
        // The edges differ by kind. A box includes its bounds, so 52, 31 is bad and 52.000001, 31
        // is not. The island compares absolute values and excludes its bounds: with 1 and 2, the
        // point -0.99, -1.99 is bad but 1, 0 and 0, -2 are not. The zero flag covers only exactly
        // 0, 0, and -0.0 counts as zero, while a longitude of 0.00001 already passes.
        const std::vector<DecodeCase> cases {
            { "nothing stored", std::nullopt, {}, { { 0, 0, false }, { 51, 31, false } } },
            { "empty text", u""_s, {}, {} },
            { "not JSON", u"{zones"_s, {}, {} },
            { "a list, not an object", u"[]"_s, {}, {} },
            { "no zones list", u"{\"exclude_zero\":true}"_s, {}, { { 0, 0, false } } },
            { "zones not a list", u"{\"zones\":5,\"exclude_zero\":true}"_s, {}, {} },
            { "empty zone list", u"{\"zones\":[]}"_s, {}, { { 0, 0, false } } },
            { "zero excluded", u"{\"zones\":[],\"exclude_zero\":true}"_s,
                JammerZones({}, std::nullopt, std::nullopt, true),
                { { 0, 0, true }, { 0, 0.00001, false }, { -0.0, 0, true } } },
            { "zero flag only as JSON true", u"{\"zones\":[],\"exclude_zero\":\"true\"}"_s, {},
                { { 0, 0, false } } },
            { "island needs both bounds", u"{\"zones\":[],\"null_island\":{\"abs_lat_lt\":1}}"_s,
                JammerZones({}, 1.0, std::nullopt, false), { { 0.5, 0.5, false } } },
            { "island bound of the wrong kind is left out",
                u"{\"zones\":[],\"null_island\":{\"abs_lat_lt\":1,\"abs_lon_lt\":\"2\"}}"_s,
                JammerZones({}, 1.0, std::nullopt, false), { { 0.5, 0.5, false } } },
            { "island not an object", u"{\"zones\":[],\"null_island\":[1,2]}"_s, {}, {} },
            { "island box, bounds exclusive",
                u"{\"zones\":[],\"null_island\":{\"abs_lat_lt\":1,\"abs_lon_lt\":2}}"_s,
                JammerZones({}, 1.0, 2.0, false),
                { { 0.5, 1.5, true }, { -0.99, -1.99, true }, { 1, 0, false }, { 0, -2, false },
                    { 0, 0, true } } },
            { "box, bounds inclusive, integers read as reals",
                u"{\"zones\":[{\"lat_min\":50,\"lat_max\":52,\"lon_min\":30,\"lon_max\":32}]}"_s,
                JammerZones({ kyivBox }, std::nullopt, std::nullopt, false),
                { { 52, 31, true }, { 50, 30, true }, { 51, 32, true }, { 52.000001, 31, false },
                    { 51, 29.999999, false }, { 0, 0, false } } },
            { "two boxes",
                u"{\"zones\":[{\"lat_min\":50,\"lat_max\":52,\"lon_min\":30,\"lon_max\":32},"
                "{\"lat_min\":-1.5,\"lat_max\":-0.5,\"lon_min\":100.25,\"lon_max\":101}]}"_s,
                JammerZones({ kyivBox, Box { -1.5, -0.5, 100.25, 101 } }, std::nullopt,
                    std::nullopt, false),
                { { 51, 31, true }, { -1, 100.5, true }, { -1, 31, false } } },
            { "one entry without lon_max empties everything",
                u"{\"zones\":[{\"lat_min\":50,\"lat_max\":52,\"lon_min\":30,\"lon_max\":32},"
                "{\"lat_min\":1,\"lat_max\":2,\"lon_min\":3}],\"exclude_zero\":true,"
                "\"null_island\":{\"abs_lat_lt\":1,\"abs_lon_lt\":2}}"_s,
                {}, { { 51, 31, false }, { 0, 0, false } } },
            { "one entry with a text bound empties everything",
                u"{\"zones\":[{\"lat_min\":\"50\",\"lat_max\":52,\"lon_min\":30,\"lon_max\":32}]}"_s,
                {}, { { 51, 31, false } } },
            { "one entry not an object empties everything",
                u"{\"zones\":[{\"lat_min\":50,\"lat_max\":52,\"lon_min\":30,\"lon_max\":32},7]}"_s,
                {}, { { 51, 31, false } } },
        };
        for (const DecodeCase& c : cases) {
            SCOPED_TRACE(c.name);
            const JammerZones zones = JammerZones::decode(c.stored);
            EXPECT_EQ(zones, c.expected);
            for (const Probe& probe : c.probes) {
                SCOPED_TRACE(testing::Message() << probe.lat << ", " << probe.lon);
                // Run even when the comparison above has failed, so the trace also shows which
                // points are affected.
                EXPECT_EQ(zones.isBad(probe.lat, probe.lon), probe.bad);
            }
        }
    }

    // A lone island bound, latitude or longitude, can never mark a point and so counts as empty. A
    // full island, the zero flag or one box is each enough on its own to make the zones non-empty.
    TEST(JammerZones, EmptyOnlyWhenNoPointCanBeBad)
    {
        EXPECT_TRUE(JammerZones().isEmpty());
        EXPECT_TRUE(JammerZones({}, 1.0, std::nullopt, false).isEmpty());
        EXPECT_TRUE(JammerZones({}, std::nullopt, 2.0, false).isEmpty());
        EXPECT_FALSE(JammerZones({}, 1.0, 2.0, false).isEmpty());
        EXPECT_FALSE(JammerZones({}, std::nullopt, std::nullopt, true).isEmpty());
        EXPECT_FALSE(JammerZones({ kyivBox }, std::nullopt, std::nullopt, false).isEmpty());
    }

    // The text is compared character by character: zones first, then null_island only when both
    // bounds exist, then exclude_zero even when it is false. QJsonObject sorts its keys, so the
    // plain output of one would put exclude_zero first and fail here.
    TEST(JammerZones, EncodeWritesTheStoredKeyOrderAndReadsBack)
    {
        struct Case {
            const char* name;
            JammerZones zones;
            QString text;
        };
        // The number format is part of the check: whole values appear without a fraction, as 50,
        // and 1e-7 as 1e-07. 0.30000000000000004 needs its 17 digits, as a shorter form would read
        // back as 0.3, a different double, and move the edge of the box.
        const std::vector<Case> cases {
            { "empty", {}, u"{\"zones\":[],\"exclude_zero\":false}"_s },
            { "everything",
                JammerZones({ kyivBox, Box { -1.5, -0.5, 100.25, 101 } }, 0.5, 1.0, true),
                u"{\"zones\":[{\"lat_min\":50,\"lat_max\":52,\"lon_min\":30,\"lon_max\":32},"
                "{\"lat_min\":-1.5,\"lat_max\":-0.5,\"lon_min\":100.25,\"lon_max\":101}],"
                "\"null_island\":{\"abs_lat_lt\":0.5,\"abs_lon_lt\":1},\"exclude_zero\":true}"_s },
            // Half an island box has no effect and is not written; reading it back drops the
            // lone bound.
            { "half an island", JammerZones({}, 0.5, std::nullopt, false),
                u"{\"zones\":[],\"exclude_zero\":false}"_s },
            { "fine fractions",
                JammerZones({ Box { 0.1, 0.30000000000000004, -179.9, 1e-7 } }, std::nullopt,
                    std::nullopt, false),
                u"{\"zones\":[{\"lat_min\":0.1,\"lat_max\":0.30000000000000004,"
                "\"lon_min\":-179.9,\"lon_max\":1e-07}],\"exclude_zero\":false}"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.zones.encode(), c.text);
            const JammerZones back = JammerZones::decode(c.zones.encode());
            // Compared part by part, not as whole objects, because half an island is lost on the
            // way and the two sides then differ.
            EXPECT_EQ(back.boxes(), c.zones.boxes());
            EXPECT_EQ(back.zeroIsBad(), c.zones.zeroIsBad());
            // A complete island must survive with both bounds; any other must come back with
            // neither, not with the one that was set.
            if (c.zones.islandLatBelow() && c.zones.islandLonBelow()) {
                EXPECT_EQ(back.islandLatBelow(), c.zones.islandLatBelow());
                EXPECT_EQ(back.islandLonBelow(), c.zones.islandLonBelow());
            } else {
                EXPECT_FALSE(back.islandLatBelow() || back.islandLonBelow());
            }
            // toJson is the same object as the stored text.
            EXPECT_EQ(c.zones.toJson(), QJsonDocument::fromJson(c.text.toUtf8()).object());
            // Both ways of reading must agree. The result is an optional, so this also fails when
            // fromJson gives no value at all.
            EXPECT_EQ(JammerZones::fromJson(c.zones.toJson()), back);
        }
    }

    // Unlike decode, which hides the difference, fromJson returns no value for input it cannot
    // use. A caller can thus tell a broken value from zones that are really empty.
    TEST(JammerZones, FromJsonGivesNothingForUnusableValues)
    {
        EXPECT_FALSE(JammerZones::fromJson(QJsonValue(5)));
        EXPECT_FALSE(JammerZones::fromJson(QJsonValue(QJsonValue::Null)));
        // The text "[]" is not parsed a second time: the member has to be a JSON array itself.
        EXPECT_FALSE(JammerZones::fromJson(QJsonObject { { u"zones"_s, u"[]"_s } }));
        // An empty array is usable and gives a value holding default zones, not a missing one.
        EXPECT_EQ(
            JammerZones::fromJson(QJsonObject { { u"zones"_s, QJsonArray() } }), JammerZones());
    }

} // namespace
} // namespace korvane
