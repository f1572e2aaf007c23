#pragma once

#include "data/nodedb/node_db_entry.h"
#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The rows of the node database card, one per kept database in the order of recent use, keyed
// by node number. Roles: num, name, sizeText ("Открыта · " before the size of the database in
// use), active. UI thread.
class KORVANE_APP_EXPORT NodeDatabasesPageRows : public korvane::KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { NumRole = Qt::UserRole + 1, NameRole, SizeTextRole, ActiveRole };

    explicit NodeDatabasesPageRows(QObject* parent = nullptr);

    void setEntries(const QList<NodeDbEntry>& entries);
    const QList<NodeDbEntry>& entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<NodeDbEntry> m_entries;
};

} // namespace korvane
