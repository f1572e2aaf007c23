#include "ui/map/marker_clusterer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace korvane {
namespace {

    qint64 cellKey(qint64 column, qint64 row) { return (column << 32) ^ (row & 0xffffffff); }

    qint64 cellOf(double value, double size)
    {
        // Far-off values are clamped: they only lose the grid's speed, never a correct answer.
        return static_cast<qint64>(std::floor(std::clamp(value / size, -1e9, 1e9)));
    }

    // Merges groups whose badges, squares of `side` centred on the groups' means, would overlap,
    // unless both are lone markers. Each group is checked again right after its centre moves, so
    // when the walk ends no pair overlaps. A group merges into the one listed first of the two.
    void mergeOverlapping(QList<MarkerCluster>& clusters, double side)
    {
        if (!(side > 0) || !std::isfinite(side) || clusters.size() < 2)
            return;
        const int count = static_cast<int>(clusters.size());
        std::vector<QPointF> sums(count);
        std::vector<bool> alive(count, true);
        std::unordered_map<qint64, std::vector<int>> grid;
        const auto centre
            = [&](int g) { return sums[g] / static_cast<double>(clusters[g].members.size()); };
        const auto cellKeyOf = [&](int g) {
            const QPointF c = centre(g);
            return cellKey(cellOf(c.x(), side), cellOf(c.y(), side));
        };
        const auto take = [&](int g) {
            std::vector<int>& cell = grid[cellKeyOf(g)];
            cell.erase(std::find(cell.begin(), cell.end(), g));
        };
        for (int g = 0; g < count; ++g) {
            sums[g] = clusters[g].centre * static_cast<double>(clusters[g].members.size());
            grid[cellKeyOf(g)].push_back(g);
        }

        for (int start = 0; start < count; ++start) {
            int g = start;
            while (alive[g]) {
                const QPointF c = centre(g);
                const bool lone = clusters[g].members.size() == 1;
                const qint64 column = cellOf(c.x(), side);
                const qint64 row = cellOf(c.y(), side);
                int partner = -1;
                for (qint64 x = column - 1; x <= column + 1; ++x) {
                    for (qint64 y = row - 1; y <= row + 1; ++y) {
                        const auto found = grid.find(cellKey(x, y));
                        if (found == grid.end())
                            continue;
                        for (const int other : found->second) {
                            if (other == g || (lone && clusters[other].members.size() == 1))
                                continue;
                            const QPointF d = centre(other) - c;
                            if (std::abs(d.x()) < side && std::abs(d.y()) < side
                                && (partner < 0 || other < partner))
                                partner = other;
                        }
                    }
                }
                if (partner < 0)
                    break;
                const int first = std::min(g, partner);
                const int second = std::max(g, partner);
                take(first);
                take(second);
                clusters[first].members.append(clusters[second].members);
                std::sort(clusters[first].members.begin(), clusters[first].members.end());
                sums[first] += sums[second];
                alive[second] = false;
                grid[cellKeyOf(first)].push_back(first);
                // The merged group may now overlap others: it is checked again, under the index
                // it keeps.
                g = first;
            }
        }

        QList<MarkerCluster> merged;
        merged.reserve(count);
        for (int g = 0; g < count; ++g) {
            if (!alive[g])
                continue;
            clusters[g].centre = centre(g);
            merged.append(std::move(clusters[g]));
        }
        clusters = std::move(merged);
    }

} // namespace

QList<MarkerCluster> MarkerClusterer::cluster(
    const QList<QPointF>& positions, double radius, double badgeSide)
{
    QList<MarkerCluster> clusters;
    const qsizetype count = positions.size();
    std::vector<bool> grouped(count, false);
    const bool useGrid = radius > 0 && std::isfinite(radius);
    const double cell = useGrid ? radius : 1.0;
    std::unordered_map<qint64, std::vector<int>> grid;
    if (useGrid) {
        grid.reserve(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i) {
            const QPointF p = positions[i];
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                grouped[i] = true;
                continue;
            }
            grid[cellKey(cellOf(p.x(), cell), cellOf(p.y(), cell))].push_back(static_cast<int>(i));
        }
    } else {
        for (qsizetype i = 0; i < count; ++i)
            grouped[i] = !std::isfinite(positions[i].x()) || !std::isfinite(positions[i].y());
    }

    const double limit = radius * radius;
    for (qsizetype seed = 0; seed < count; ++seed) {
        if (grouped[seed])
            continue;
        grouped[seed] = true;
        MarkerCluster cluster;
        cluster.members.append(static_cast<int>(seed));
        const QPointF origin = positions[seed];
        QPointF sum = origin;
        if (useGrid) {
            const qint64 column = cellOf(origin.x(), cell);
            const qint64 row = cellOf(origin.y(), cell);
            for (qint64 c = column - 1; c <= column + 1; ++c) {
                for (qint64 r = row - 1; r <= row + 1; ++r) {
                    const auto found = grid.find(cellKey(c, r));
                    if (found == grid.end())
                        continue;
                    for (const int other : found->second) {
                        if (grouped[other])
                            continue;
                        const QPointF d = positions[other] - origin;
                        if (d.x() * d.x() + d.y() * d.y() < limit) {
                            grouped[other] = true;
                            cluster.members.append(other);
                            sum += positions[other];
                        }
                    }
                }
            }
            // The grid visits cells, not input order.
            std::sort(cluster.members.begin(), cluster.members.end());
        }
        cluster.centre = sum / static_cast<double>(cluster.members.size());
        clusters.append(std::move(cluster));
    }
    mergeOverlapping(clusters, badgeSide);
    return clusters;
}

QList<QPointF> MarkerClusterer::spreadOffsets(int count, double spacing)
{
    QList<QPointF> offsets;
    if (count <= 0)
        return offsets;
    offsets.reserve(count);
    constexpr double pi = std::numbers::pi;
    if (count == 1) {
        offsets.append(QPointF(0, 0));
    } else if (count <= 8) {
        // Neighbours on the ring are `spacing` apart.
        const double ringRadius = spacing / (2 * std::sin(pi / count));
        for (int i = 0; i < count; ++i) {
            const double angle = -pi / 2 + 2 * pi * i / count;
            offsets.append(QPointF(ringRadius * std::cos(angle), ringRadius * std::sin(angle)));
        }
    } else {
        // An Archimedean spiral whose turns are a little more than `spacing` apart (the turns
        // lean, which brings them slightly closer than their radial distance), walked in steps
        // whose chord is `spacing`.
        const double b = spacing * 1.05 / (2 * pi);
        double angle = 2 * pi;
        for (int i = 0; i < count; ++i) {
            const double r = b * angle;
            offsets.append(QPointF(r * std::cos(angle), r * std::sin(angle)));
            angle += 2 * std::asin(std::min(1.0, spacing / (2 * r)));
        }
    }
    return offsets;
}

} // namespace korvane
