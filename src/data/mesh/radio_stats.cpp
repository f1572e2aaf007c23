/*
 * Computes the counters in one pass over the node rows and one over the channel rows.
 */
#include "data/mesh/radio_stats.h"

#include "data/database/channels_table.h"
#include "data/database/nodes_table.h"

namespace korvane {
namespace {

    constexpr qint64 heardWithinMs = 7'200'000;

} // namespace

RadioStats::RadioStats(int nodeCount, int heardCount, int channelCount,
    std::optional<qint64> battery, std::optional<double> channelUtil, std::optional<double> airUtil)
    : m_nodeCount(nodeCount)
    , m_heardCount(heardCount)
    , m_channelCount(channelCount)
    , m_battery(battery)
    , m_channelUtil(channelUtil)
    , m_airUtil(airUtil)
{
}

RadioStats RadioStats::of(const QList<Node>& nodes, const QList<MeshChannel>& channels,
    quint32 ownNum, const QDateTime& now)
{
    RadioStats stats;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (const Node& node : nodes) {
        // Tested before onRadio(), so the own figures are taken whatever that flag says, while the
        // continue keeps the own node out of both counts.
        if (node.num() == qint64(ownNum)) {
            stats.m_battery = node.batteryLevel();
            stats.m_channelUtil = node.channelUtilization();
            stats.m_airUtil = node.airUtilTx();
            continue;
        }
        if (!node.onRadio())
            continue;
        ++stats.m_nodeCount;
        const auto& heard = node.lastHeard();
        // A node heard exactly 7200000 ms ago still counts, one millisecond more does not. A time
        // later than now gives a negative age and counts; a missing or invalid time does not.
        if (heard && heard->isValid() && nowMs - heard->toMSecsSinceEpoch() <= heardWithinMs)
            ++stats.m_heardCount;
    }
    for (const MeshChannel& channel : channels) {
        if (channel.role() != 0)
            ++stats.m_channelCount;
    }
    return stats;
}

} // namespace korvane
