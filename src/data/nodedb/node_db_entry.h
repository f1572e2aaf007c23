#pragma once

#include <QString>
#include <QtGlobal>

namespace korvane {

// One node database as the data screen lists it.
struct NodeDbEntry {
    // It is the node database in use.
    bool active = false;
    // Size on disk: the file and its "-wal" companion, in bytes.
    qint64 bytes = 0;
    // "Long name (!id)", "Short name (!id)", the id alone, or the text for node 0.
    QString name;
    quint32 num = 0;

    bool operator==(const NodeDbEntry&) const = default;
};

} // namespace korvane
