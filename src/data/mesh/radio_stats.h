#pragma once

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace korvane {

class Node;
class MeshChannel;

// The counters of the connection screen's radio card: how many nodes the own radio lists and
// how many of them were heard lately, how many channels are in use, and the own node's battery
// and air-time figures. An immutable value computed from rows already read.
class KORVANE_APP_EXPORT RadioStats {
public:
    RadioStats() = default;
    RadioStats(int nodeCount, int heardCount, int channelCount, std::optional<qint64> battery,
        std::optional<double> channelUtil, std::optional<double> airUtil);

    // Counts `nodes` on the radio other than `ownNum`, those of them heard at most two hours
    // (7200 s) before `now`, the channel rows whose role is not disabled (0), and takes the own
    // node's battery level, channel utilisation and air time (all none without an own row).
    static RadioStats of(const QList<Node>& nodes, const QList<MeshChannel>& channels,
        quint32 ownNum, const QDateTime& now);

    int nodeCount() const { return m_nodeCount; }
    int heardCount() const { return m_heardCount; }
    int channelCount() const { return m_channelCount; }
    // Percent.
    const std::optional<qint64>& battery() const { return m_battery; }
    const std::optional<double>& channelUtil() const { return m_channelUtil; }
    const std::optional<double>& airUtil() const { return m_airUtil; }

    bool operator==(const RadioStats&) const = default;

private:
    int m_nodeCount = 0;
    int m_heardCount = 0;
    int m_channelCount = 0;
    std::optional<qint64> m_battery;
    std::optional<double> m_channelUtil;
    std::optional<double> m_airUtil;
};

} // namespace korvane
