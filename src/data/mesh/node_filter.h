#pragma once

#include "core/async/clock.h"
#include "core/geo/geodesy.h"
#include "data/mesh/jammer_zones.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace korvane {

class Node;

// Which nodes by origin.
enum class NodeSource { all, radio, mirror };

// Order of the node list.
enum class NodeSort { lastHeard, name, snr, hops };

// The user's node area: only nodes whose shown position lies within `km` of the centre are listed.
struct NodeArea {
    GeoPoint center {};
    double km = 100;

    bool operator==(const NodeArea&) const = default;
};

// The filter and sort order shared by the node list and the map. An immutable value; its stored
// form (without the search text) is the JSON of the setting "nodes.filter". Pure and usable from
// any thread.
class KORVANE_APP_EXPORT NodeFilter {
public:
    static constexpr int defaultOnlineHours = 24;

    // The fields copyWith replaces; an absent member keeps the current value. The two optional
    // fields take a nested optional: `std::optional<int>()` sets them to absent.
    struct Changes {
        std::optional<QString> query {};
        std::optional<NodeSource> source {};
        std::optional<std::optional<int>> onlineHours {};
        std::optional<bool> favoritesOnly {};
        std::optional<bool> hideMqtt {};
        std::optional<bool> showIgnored {};
        std::optional<std::optional<int>> maxHops {};
        std::optional<QSet<qint64>> roles {};
        std::optional<bool> encryptedOnly {};
        std::optional<bool> signedOnly {};
        std::optional<NodeSort> sort {};
    };

    NodeFilter() = default;

    // Search text over names and the node id; never stored.
    const QString& query() const { return m_query; }
    NodeSource source() const { return m_source; }
    // Only nodes heard within this many hours; absent: heard at any time or never.
    std::optional<int> onlineHours() const { return m_onlineHours; }
    bool favoritesOnly() const { return m_favoritesOnly; }
    bool hideMqtt() const { return m_hideMqtt; }
    bool showIgnored() const { return m_showIgnored; }
    std::optional<int> maxHops() const { return m_maxHops; }
    // Device role numbers to show; empty: every role.
    const QSet<qint64>& roles() const { return m_roles; }
    bool encryptedOnly() const { return m_encryptedOnly; }
    bool signedOnly() const { return m_signedOnly; }
    NodeSort sort() const { return m_sort; }

    // False exactly when every field but the search text and the sort order has its default.
    bool active() const;

    NodeFilter copyWith(const Changes& changes) const;

    // The listed nodes in list order: the own node always, first; the others when they match and
    // lie in the area (a node without a position is never hidden by the area).
    QList<Node> apply(const QList<Node>& nodes, const std::optional<NodeArea>& area,
        bool correction, std::optional<qint64> ownNum, const JammerZones& zones,
        const QDateTime& now = Clock::system().now()) const;
    bool matches(const Node& node, const QDateTime& now) const;

    // Compact JSON with a fixed key order; the search text is not written.
    QString encode() const;
    // Never fails: nothing, unreadable text or a value of the wrong kind gives the default filter.
    static NodeFilter decode(const std::optional<QString>& text);

    bool operator==(const NodeFilter&) const = default;

private:
    QString m_query;
    NodeSource m_source = NodeSource::all;
    std::optional<int> m_onlineHours = defaultOnlineHours;
    bool m_favoritesOnly = false;
    bool m_hideMqtt = false;
    bool m_showIgnored = false;
    std::optional<int> m_maxHops;
    QSet<qint64> m_roles;
    bool m_encryptedOnly = false;
    bool m_signedOnly = false;
    NodeSort m_sort = NodeSort::lastHeard;
};

// The role numbers the filter sheet offers, in its order; the deprecated router-client role only
// while it is selected or one of the known nodes (`knownRoles`: their roles) still has it.
KORVANE_APP_EXPORT QList<qint64> roleChoices(
    const QSet<qint64>& selected, const QSet<qint64>& knownRoles = {});

} // namespace korvane
