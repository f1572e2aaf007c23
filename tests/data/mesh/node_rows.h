/*
 * Prints compared values readably in GoogleTest failures and builds the inputs of node tests.
 * GoogleTest finds a printer by argument-dependent lookup, so it must stand in the namespace of
 * the type it prints. Rows are made by filling a set of fields and then moving it into a Node.
 */
#pragma once

#include "data/database/nodes_table.h"
#include "data/mesh/map_point.h"
#include "data/mesh/node_position.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <ostream>

// Readable failure output for the value types of the node views.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace korvane {

inline void PrintTo(const ShownPosition& p, std::ostream* out)
{
    *out << "(" << p.lat << ", " << p.lon << (p.corrected ? " corrected" : "")
         << (p.mirror ? " mirror" : "") << (p.spoofed ? " spoofed" : "");
    if (p.lastGoodAt)
        *out << " good at " << p.lastGoodAt->toString(Qt::ISODate).toStdString();
    *out << ")";
}

inline void PrintTo(const MapPoint& p, std::ostream* out)
{
    *out << "MapPoint(" << p.num << " " << p.lat << ", " << p.lon << " \""
         << p.shortLabel.toStdString() << "\" \"" << p.longLabel.toStdString() << "\""
         << (p.isMe ? " me" : "") << (p.isFavorite ? " favourite" : "")
         << (p.isStale ? " stale" : "") << (p.mirrorOnly ? " mirrorOnly" : "")
         << (p.corrected ? " corrected" : "") << (p.spoofed ? " spoofed" : "") << ")";
}

namespace test {

    // The fixed "now" of the node view tests.
    inline const QDateTime testNow { QDate(2026, 1, 1), QTime(12, 0), Qt::UTC };

    // secondsAgo(90) is 11:58:30 on the same day; a negative count gives a moment after testNow.
    inline QDateTime secondsAgo(qint64 seconds) { return testNow.addSecs(-seconds); }

    using NodeEdit = std::function<void(Node::Fields&)>;

    // A node row with the given number, changed by `edit`.
    inline Node nodeRow(qint64 num, const NodeEdit& edit = {})
    {
        Node::Fields fields;
        fields.num = num;
        // The default `edit` is empty, and calling an empty std::function throws. It runs after
        // the number is set and may change that too.
        if (edit)
            edit(fields);
        return Node(std::move(fields));
    }

    // Keeps order and duplicates, so a test can check sorting as well as content.
    inline QList<qint64> numsOf(const QList<Node>& nodes)
    {
        QList<qint64> nums;
        for (const Node& node : nodes)
            nums.append(node.num());
        return nums;
    }

} // namespace test
} // namespace korvane
