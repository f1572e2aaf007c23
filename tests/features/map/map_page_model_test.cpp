/*
 * Checks the static functions of MapPageModel that turn a map point into marker looks, tooltip
 * text and page texts. They are called directly, with no container, database or window, so each
 * result rests on the arguments alone. The marker and tooltip tests are tables whose points come
 * from one base point with a few flags or labels changed.
 */
#include "features/map/map_page_model.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Passed to markerRow as the caller's colours. They differ from each other and from the four
    // fixed ring colours below, so a wrong ring shows which rule was taken.
    const QColor mapTestOwn { 0x11, 0x22, 0x33 };
    const QColor mapTestSurface { 0xFA, 0xFA, 0xFA };

    struct MapRingCase {
        const char* name;
        MapPoint point;
        bool highlighted;
        QColor ring;
        int width;
        int avatar;
        double opacity;
    };

    MapPoint mapTestPoint(std::function<void(MapPoint&)> change = {})
    {
        MapPoint point { .num = 0x1234abcd,
            .lat = 59.94,
            .lon = 30.31,
            .shortLabel = u"ВА"_s,
            .longLabel = u"Василий"_s };
        // An empty std::function tests false, so a call without an argument yields the base point
        // unchanged.
        if (change)
            change(point);
        return point;
    }

    TEST(MapPageModel, MarkerRingTakesTheFirstRuleThatHolds)
    {
        const QColor red(0xE5, 0x39, 0x35);
        const QColor amber(0xFF, 0xC1, 0x07);
        const QColor orange(0xFF, 0x57, 0x22);
        const QColor purple(0x9C, 0x27, 0xB0);
        // The rows pin the order highlighted, own, favourite, spoofed, corrected, then the plain
        // surface colour: "favourite spoofed" is amber, not orange. Staleness never picks the
        // ring, it halves the opacity unless the marker is highlighted. Avatar and ring add up to
        // one size in both forms: 36 + 2 * 2 = 40 and 34 + 2 * 3 = 40.
        const MapRingCase cases[] = {
            { "plain", mapTestPoint(), false, mapTestSurface, 2, 36, 1 },
            { "stale", mapTestPoint([](MapPoint& p) { p.isStale = true; }), false, mapTestSurface,
                2, 36, 0.5 },
            { "highlighted stale", mapTestPoint([](MapPoint& p) { p.isStale = true; }), true, red,
                3, 34, 1 },
            { "highlighted own favourite",
                mapTestPoint([](MapPoint& p) { p.isMe = p.isFavorite = true; }), true, red, 3, 34,
                1 },
            { "own favourite", mapTestPoint([](MapPoint& p) { p.isMe = p.isFavorite = true; }),
                false, mapTestOwn, 3, 34, 1 },
            { "favourite spoofed",
                mapTestPoint([](MapPoint& p) { p.isFavorite = p.spoofed = true; }), false, amber, 3,
                34, 1 },
            { "spoofed corrected",
                mapTestPoint([](MapPoint& p) { p.spoofed = p.corrected = true; }), false, orange, 3,
                34, 1 },
            { "corrected stale", mapTestPoint([](MapPoint& p) { p.corrected = p.isStale = true; }),
                false, purple, 3, 34, 0.5 },
            { "mirror only", mapTestPoint([](MapPoint& p) { p.mirrorOnly = true; }), false,
                mapTestSurface, 2, 36, 1 },
        };
        for (const MapRingCase& c : cases) {
            SCOPED_TRACE(c.name);
            const MapMarkerRow row
                = MapPageModel::markerRow(c.point, c.highlighted, mapTestOwn, mapTestSurface);
            EXPECT_EQ(row.ringColor, c.ring);
            EXPECT_EQ(row.ringWidth, c.width);
            EXPECT_EQ(row.avatarSize, c.avatar);
            EXPECT_EQ(row.markerOpacity, c.opacity);
            EXPECT_EQ(row.highlighted, c.highlighted);
            EXPECT_EQ(row.favorite, c.point.isFavorite);
            // The id is "!" and the number in lower-case hex, here from 0x1234abcd.
            EXPECT_EQ(row.idText, u"!1234abcd"_s);
        }
    }

    TEST(MapPageModel, TooltipJoinsTheNotesWithBlanks)
    {
        // The mirror note follows the name in brackets, while later notes are joined with " · ".
        // The last case expects markup in a name to come back exactly as given.
        const struct {
            MapPoint point;
            QString text;
        } cases[] = {
            { mapTestPoint(), u"Василий"_s },
            { mapTestPoint([](MapPoint& p) { p.mirrorOnly = true; }), u"Василий (зеркало)"_s },
            { mapTestPoint([](MapPoint& p) { p.mirrorOnly = p.corrected = true; }),
                u"Василий (зеркало) · скорректировано"_s },
            { mapTestPoint([](MapPoint& p) { p.spoofed = true; }),
                u"Василий · вероятно, подменённая точка"_s },
            { mapTestPoint([](MapPoint& p) { p.longLabel = u"<b>&amp;</b>"_s; }),
                u"<b>&amp;</b>"_s },
        };
        for (const auto& c : cases)
            EXPECT_EQ(MapPageModel::tooltipText(c.point), c.text);
    }

    TEST(MapPageModel, TitleAndEmptyTexts)
    {
        // A count of zero leaves the brackets out, and 5000 is written without a group separator.
        EXPECT_EQ(MapPageModel::titleText(0), u"Карта"_s);
        EXPECT_EQ(MapPageModel::titleText(1), u"Карта (1)"_s);
        EXPECT_EQ(MapPageModel::titleText(5000), u"Карта (5000)"_s);
        EXPECT_EQ(MapPageModel::emptyStateText(true),
            u"Под фильтр не подходит ни одна нода с координатами."_s);
        EXPECT_EQ(MapPageModel::emptyStateText(false),
            u"Нет нод с координатами.\nЭто нормально: начиная с прошивки 2.8 отправка позиции по "
            u"умолчанию выключена."_s);
    }

} // namespace
} // namespace korvane
