#include "app/node_db_actions.h"

#include "app/core_providers.h"
#include "app/node_db_closer.h"
#include "app/node_db_providers.h"
#include "app/provider_container.h"
#include "core/async/when_finished.h"
#include "data/database/app_database.h"

#include <QPromise>

#include <type_traits>

namespace korvane {

NodeDbActions::NodeDbActions(ProviderContainer& container)
    : m_container(container)
{
}

QFuture<int> NodeDbActions::importApp(QByteArray bytes)
{
    return m_container.read(nodeDbStoreProvider)->importApp(std::move(bytes));
}

QFuture<int> NodeDbActions::importApp(const QString& path)
{
    return m_container.read(nodeDbStoreProvider)->importApp(path);
}

QFuture<QByteArray> NodeDbActions::exportApp()
{
    return m_container.read(nodeDbStoreProvider)->exportApp();
}

QFuture<std::optional<quint32>> NodeDbActions::importDb(
    QByteArray bytes, NodeDbStore::Confirm confirm)
{
    const quint32 active = m_container.read(activeNodeDbProvider);
    // Databases still closing keep their files, like the one in use.
    QSet<quint32> stillOpen = m_container.read(nodeDbCloserProvider)->retiringNums();
    return refreshingList(
        m_container.read(nodeDbStoreProvider)
            ->importDb(std::move(bytes), active, std::move(confirm), std::move(stillOpen)));
}

QFuture<std::optional<quint32>> NodeDbActions::importDb(
    const QString& path, NodeDbStore::Confirm confirm)
{
    const quint32 active = m_container.read(activeNodeDbProvider);
    QSet<quint32> stillOpen = m_container.read(nodeDbCloserProvider)->retiringNums();
    return refreshingList(m_container.read(nodeDbStoreProvider)
                              ->importDb(path, active, std::move(confirm), std::move(stillOpen)));
}

QFuture<void> NodeDbActions::deleteDb(quint32 nodeNum)
{
    const quint32 active = m_container.read(activeNodeDbProvider);
    return refreshingList(m_container.read(nodeDbStoreProvider)->deleteDb(nodeNum, active));
}

template <class T> QFuture<T> NodeDbActions::refreshingList(QFuture<T> operation)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> result = promise->future();
    ProviderContainer* container = &m_container;
    // Should the container go first, the promise goes unfinished: the caller sees a cancel.
    whenFinished(operation, container, [container, promise](QFuture<T> finished) {
        try {
            finished.waitForFinished();
            if constexpr (!std::is_void_v<T>) {
                if (finished.resultCount() == 0) {
                    promise->finish();
                    return;
                }
                promise->addResult(finished.result());
            }
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        container->invalidate(nodeDbListProvider);
        promise->finish();
    });
    return result;
}

QFuture<QByteArray> NodeDbActions::exportDb(quint32 nodeNum)
{
    const quint32 active = m_container.read(activeNodeDbProvider);
    const std::shared_ptr<AppDatabase> db = m_container.read(databaseProvider);
    return m_container.read(nodeDbStoreProvider)->exportDb(nodeNum, active, *db);
}

} // namespace korvane
