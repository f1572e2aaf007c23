#include "app/node_db_actions.h"

#include "app/core_providers.h"
#include "app/node_db_providers.h"
#include "app/provider_container.h"
#include "data/database/app_database.h"

namespace korvane {

NodeDbActions::NodeDbActions(ProviderContainer& container)
    : m_container(container)
{
}

QFuture<int> NodeDbActions::importApp(QByteArray bytes)
{
    return m_container.read(nodeDbStoreProvider)->importApp(std::move(bytes));
}

QFuture<QByteArray> NodeDbActions::exportApp()
{
    return m_container.read(nodeDbStoreProvider)->exportApp();
}

QFuture<std::optional<quint32>> NodeDbActions::importDb(
    QByteArray bytes, NodeDbStore::Confirm confirm)
{
    const quint32 active = m_container.read(activeNodeDbProvider);
    ProviderContainer* container = &m_container;
    // A failure skips the continuation and reaches the caller as it came.
    return m_container.read(nodeDbStoreProvider)
        ->importDb(std::move(bytes), active, std::move(confirm))
        .then(container, [container](std::optional<quint32> installed) {
            container->invalidate(nodeDbListProvider);
            return installed;
        });
}

QFuture<void> NodeDbActions::deleteDb(quint32 nodeNum)
{
    const quint32 active = m_container.read(activeNodeDbProvider);
    ProviderContainer* container = &m_container;
    return m_container.read(nodeDbStoreProvider)
        ->deleteDb(nodeNum, active)
        .then(container, [container] { container->invalidate(nodeDbListProvider); });
}

QFuture<QByteArray> NodeDbActions::exportDb(quint32 nodeNum)
{
    const quint32 active = m_container.read(activeNodeDbProvider);
    const std::shared_ptr<AppDatabase> db = m_container.read(databaseProvider);
    return m_container.read(nodeDbStoreProvider)->exportDb(nodeNum, active, *db);
}

} // namespace korvane
