#include "features/settings/data_mirror/node_databases_page_rows.h"

#include "features/settings/data_mirror/node_databases_page_model.h"

using namespace Qt::StringLiterals;

namespace korvane {

NodeDatabasesPageRows::NodeDatabasesPageRows(QObject* parent)
    : KeyedListModel(parent)
{
}

void NodeDatabasesPageRows::setEntries(const QList<NodeDbEntry>& entries)
{
    applyRows(m_entries, entries, [](const NodeDbEntry& entry) { return entry.num; });
}

int NodeDatabasesPageRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant NodeDatabasesPageRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const NodeDbEntry& entry = m_entries.at(index.row());
    switch (role) {
    case NumRole:
        return qint64(entry.num);
    case NameRole:
        return entry.name;
    case SizeTextRole:
        return (entry.active ? u"Открыта · "_s : QString())
            + NodeDatabasesPageModel::sizeText(entry.bytes);
    case ActiveRole:
        return entry.active;
    default:
        return {};
    }
}

QHash<int, QByteArray> NodeDatabasesPageRows::roleNames() const
{
    return { { NumRole, "num" }, { NameRole, "name" }, { SizeTextRole, "sizeText" },
        { ActiveRole, "active" } };
}

} // namespace korvane
