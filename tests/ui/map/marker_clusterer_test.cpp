#include "ui/map/marker_clusterer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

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

    // A group is drawn at the mean of its markers, which can come closer to a neighbour than the
    // radius: such groups are merged so that no badge covers another.
    TEST(MarkerClusterer, GroupsWhoseBadgesWouldOverlapAreMerged)
    {
        struct Case {
            const char* name;
            QList<QPointF> positions;
            QList<QList<int>> apart; // without badges
            QList<QList<int>> merged; // with 41-pixel badges
        };
        const std::array<Case, 5> cases { {
            // Seeds 46 apart, drawn at 22 and 48.
            { "two groups drawn 26 pixels apart", { { 0, 0 }, { 44, 0 }, { 46, 0 }, { 50, 0 } },
                { { 0, 1 }, { 2, 3 } }, { { 0, 1, 2, 3 } } },
            { "a lone marker under a group's badge", { { 0, 0 }, { 44, 0 }, { 62, 0 } },
                { { 0, 1 }, { 2 } }, { { 0, 1, 2 } } },
            // 45.2 pixels from both markers of the group, 40.5 from where it is drawn.
            { "a group merges into a lone marker listed first",
                { { 40.5, 0 }, { 0, -20 }, { 0, 20 } }, { { 0 }, { 1, 2 } }, { { 0, 1, 2 } } },
            // The greedy pass leaves lone markers at least the radius apart: as circles they
            // never overlap, so they stay apart even where their squares would.
            { "lone markers stay lone", { { 0, 0 }, { 32, 32 }, { 0, 64 } },
                { { 0 }, { 1 }, { 2 } }, { { 0 }, { 1 }, { 2 } } },
            { "a badge 41 pixels beside a group's stays", { { 41, 0 }, { 0, -20 }, { 0, 20 } },
                { { 0 }, { 1, 2 } }, { { 0 }, { 1, 2 } } },
        } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(groupsOf(MarkerClusterer::cluster(c.positions, 45)), c.apart);
            const auto clusters = MarkerClusterer::cluster(c.positions, 45, 41);
            EXPECT_EQ(groupsOf(clusters), c.merged);
            for (const MarkerCluster& cluster : clusters) {
                QPointF sum;
                for (const int member : cluster.members)
                    sum += c.positions[member];
                EXPECT_EQ(cluster.centre, sum / double(cluster.members.size()));
            }
        }
    }

    // Thousands of markers, evenly spread and in clumps: every marker lands in one group, no
    // group's badge square overlaps another badge's, and lone markers keep the radius apart.
    TEST(MarkerClusterer, NoBadgeOverlapsAnotherInLargeLayouts)
    {
        constexpr double radius = 45;
        constexpr double badge = 41;
        std::mt19937 random(20260301);
        std::uniform_real_distribution<double> across(0, 1280);
        std::uniform_real_distribution<double> down(0, 800);
        std::normal_distribution<double> clump(0, 60);
        for (const int clumps : { 0, 12, 40 }) {
            SCOPED_TRACE(clumps);
            QList<QPointF> centres;
            for (int i = 0; i < clumps; ++i)
                centres.append({ across(random), down(random) });
            QList<QPointF> positions;
            for (int i = 0; i < 3000; ++i) {
                positions.append(clumps == 0
                        ? QPointF(across(random), down(random))
                        : centres[i % clumps] + QPointF(clump(random), clump(random)));
            }
            const auto clusters = MarkerClusterer::cluster(positions, radius, badge);
            QList<int> seen;
            for (const MarkerCluster& cluster : clusters)
                seen.append(cluster.members);
            std::sort(seen.begin(), seen.end());
            ASSERT_EQ(seen.size(), positions.size());
            for (int i = 0; i < seen.size(); ++i)
                ASSERT_EQ(seen[i], i);

            int overlaps = 0;
            for (int a = 0; a < clusters.size(); ++a) {
                for (int b = a + 1; b < clusters.size(); ++b) {
                    const QPointF d = clusters[a].centre - clusters[b].centre;
                    const bool lone
                        = clusters[a].members.size() == 1 && clusters[b].members.size() == 1;
                    if (lone ? std::hypot(d.x(), d.y()) < radius
                             : std::abs(d.x()) < badge && std::abs(d.y()) < badge)
                        ++overlaps;
                }
            }
            EXPECT_EQ(overlaps, 0);
        }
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
