/*
 * Sets up the data screen's view of the node databases and names its exports. The store is built
 * over the application database, the list is read through the store, and the actions work through
 * the container. Each is rebuilt when a provider it watches changes.
 */
#include "app/node_db_providers.h"

#include "app/async_provider_values.h"
#include "app/core_providers.h"
#include "app/node_db_actions.h"
#include "app/provider_container.h"
#include "core/proto/mesh.h"
#include "data/database/app_database.h"
#include "data/nodedb/node_db_store.h"

using namespace Qt::StringLiterals;

namespace korvane {

const Provider<std::shared_ptr<NodeDbStore>> nodeDbStoreProvider(
    "nodeDbStore", [](ProviderRef<std::shared_ptr<NodeDbStore>>& ref) {
        const std::shared_ptr<AppDatabase> app = ref.watch(appDatabaseProvider);
        // The folder and the use register are read, not watched, so only a new application
        // database replaces the store.
        return std::make_shared<NodeDbStore>(
            ref.read(appPathsProvider).dataDir, *app, ref.read(nodeDbUseProvider));
    });

const Provider<std::shared_ptr<NodeDbActions>> nodeDbActionsProvider(
    "nodeDbActions", [](ProviderRef<std::shared_ptr<NodeDbActions>>& ref) {
        return std::make_shared<NodeDbActions>(ref.container());
    });

const Provider<AsyncValue<QList<NodeDbEntry>>> nodeDbListProvider(
    "nodeDbList", [](ProviderRef<AsyncValue<QList<NodeDbEntry>>>& ref) {
        const std::shared_ptr<NodeDbStore> store = ref.watch(nodeDbStoreProvider);
        const quint32 active = ref.watch(activeNodeDbProvider);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        return futureValue(ref, store->list(active, *db));
    });

QString nodeDbExportName(std::optional<quint32> nodeNum, const QDateTime& time)
{
    // The missing number is tested first, as an empty optional must not be dereferenced.
    const QString subject = !nodeNum ? u"app"_s
        : *nodeNum == 0              ? u"mirror"_s
                                     : proto::nodeIdString(*nodeNum);
    const QDate date = time.date();
    // Month and day are padded to two digits (3 becomes "03"), so names of one subject sort by
    // date.
    return u"korvane-mesh-"_s + subject + u'-' + QString::number(date.year()) + u'-'
        + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + u'-'
        + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) + u".sqlite"_s;
}

} // namespace korvane
