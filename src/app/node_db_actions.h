#pragma once

#include "data/nodedb/node_db_store.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

namespace korvane {

class ProviderContainer;

// The data screen's access to the node database files: each operation takes the store, the node
// number in use and the database in use from the container it was made with, and hands the
// store's result or failure back unchanged. A successful import or deletion makes the list of
// node databases read again; a failed one leaves it. Used on the UI thread; the container must
// outlive the actions (its provider owns them).
class KORVANE_APP_EXPORT NodeDbActions {
public:
    explicit NodeDbActions(ProviderContainer& container);

    // The number of settings taken over from an exported application database.
    QFuture<int> importApp(QByteArray bytes);
    // The same from the file the user chose, read on the store's thread.
    QFuture<int> importApp(const QString& path);
    // A compacted copy of the application database.
    QFuture<QByteArray> exportApp();
    // Installs an exported node database; `confirm` is asked before the database of a node
    // that has one is replaced. The node installed, or none when the user declined.
    QFuture<std::optional<quint32>> importDb(QByteArray bytes, NodeDbStore::Confirm confirm);
    // The same from the file the user chose, read on the store's thread.
    QFuture<std::optional<quint32>> importDb(const QString& path, NodeDbStore::Confirm confirm);
    // Deletes the database of `nodeNum` (never the one in use).
    QFuture<void> deleteDb(quint32 nodeNum);
    // A compacted copy of the database of `nodeNum`.
    QFuture<QByteArray> exportDb(quint32 nodeNum);

private:
    // The operation's outcome, unchanged; after a success the list is read again.
    template <class T> QFuture<T> refreshingList(QFuture<T> operation);

    ProviderContainer& m_container;
};

} // namespace korvane
