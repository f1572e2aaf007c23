#include "ui/map/marker_clusterer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace korvane {
namespace {

    constexpr double clustererNan = std::numeric_limits<double>::quiet_NaN();

    QList<QList<int>> groupsOf(const QList<MarkerCluster>& clusters)
    {
        QList<QList<int>> groups;
        for (const MarkerCluster& cluster : clusters)
            groups.append(cluster.members);
        return groups;
    }

    struct GroupCase {
        const char* name;
        QList<QPointF> positions;
        QList<QList<int>> groups;
    };

    TEST(MarkerClusterer, GroupsGreedilyWithinTheRadius)
    {
        const std::array<GroupCase, 8> cases { {
            { "nothing", {}, {} },
            { "one marker", { { 10, 10 } }, { { 0 } } },
            { "44.9 pixels apart are grouped", { { 0, 0 }, { 44.9, 0 } }, { { 0, 1 } } },
            { "45 pixels apart are not", { { 0, 0 }, { 45, 0 } }, { { 0 }, { 1 } } },
            { "diagonal distance counts", { { 0, 0 }, { 30, 33 } }, { { 0, 1 } } },
            // The first marker takes its neighbour; the third is too far from the first and its
            // neighbour is taken, so it stands alone.
            { "greedy in input order", { { 0, 0 }, { 40, 0 }, { 80, 0 } }, { { 0, 1 }, { 2 } } },
            { "order decides", { { 40, 0 }, { 0, 0 }, { 80, 0 } }, { { 0, 1, 2 } } },
            { "markers across cell edges and negative positions",
                { { -1, -1 }, { 1, 1 }, { 200, 200 }, { 44, -44 }, { 230, 170 } },
                { { 0, 1 }, { 2, 4 }, { 3 } } },
        } };
        for (const GroupCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(groupsOf(MarkerClusterer::cluster(c.positions, 45)), c.groups);
        }
    }

    TEST(MarkerClusterer, CentresAreTheMeanAndBadPositionsAreLeftOut)
    {
        const auto clusters
            = MarkerClusterer::cluster({ { 0, 0 }, { clustererNan, 5 }, { 30, 0 }, { 0, 30 } }, 45);
        ASSERT_EQ(clusters.size(), 1);
        EXPECT_EQ(clusters[0].members, (QList<int> { 0, 2, 3 }));
        EXPECT_DOUBLE_EQ(clusters[0].centre.x(), 10);
        EXPECT_DOUBLE_EQ(clusters[0].centre.y(), 10);
        // A radius of 0 groups nothing, not even equal positions.
        EXPECT_EQ(MarkerClusterer::cluster({ { 1, 1 }, { 1, 1 } }, 0).size(), 2);
    }

    TEST(MarkerClusterer, FiveThousandMarkersOnOnePointMakeOneGroup)
    {
        const QList<QPointF> positions(5000, QPointF(123456.5, 654321.25));
        const auto clusters = MarkerClusterer::cluster(positions, 45);
        ASSERT_EQ(clusters.size(), 1);
        EXPECT_EQ(clusters[0].members.size(), 5000);
        EXPECT_EQ(clusters[0].members.first(), 0);
        EXPECT_EQ(clusters[0].members.last(), 4999);
        EXPECT_EQ(clusters[0].centre, QPointF(123456.5, 654321.25));
    }

    TEST(MarkerClusterer, SpreadKeepsMarkersApart)
    {
        for (int count : { 2, 5, 8, 9, 40, 500 }) {
            SCOPED_TRACE(count);
            const QList<QPointF> offsets = MarkerClusterer::spreadOffsets(count, 44);
            ASSERT_EQ(offsets.size(), count);
            double closest = std::numeric_limits<double>::infinity();
            for (int i = 0; i < count; ++i) {
                for (int j = i + 1; j < count; ++j) {
                    const QPointF d = offsets[i] - offsets[j];
                    closest = std::min(closest, std::hypot(d.x(), d.y()));
                }
            }
            EXPECT_GE(closest, 44 * 0.99);
        }
        EXPECT_EQ(MarkerClusterer::spreadOffsets(1, 44), QList<QPointF> { QPointF(0, 0) });
        EXPECT_TRUE(MarkerClusterer::spreadOffsets(0, 44).isEmpty());
    }

} // namespace
} // namespace korvane
