#include "app/radio_stats_provider.h"

#include "app/async_provider_values.h"
#include "app/core_providers.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/mesh/mesh_queries.h"

#include <QSet>

#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using Rows = std::pair<QList<Node>, QList<MeshChannel>>;

} // namespace

const Provider<AsyncValue<RadioStats>> radioStatsProvider(
    "radioStats",
    [](ProviderRef<AsyncValue<RadioStats>>& ref) {
        const std::shared_ptr<RadioSession> session = ref.watch(radioProvider);
        const std::optional<quint32> own = session->myNodeNum();
        if (!own)
            return AsyncValue<RadioStats>::loading();
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        Clock* clock = ref.read(timeSourceProvider);
        const quint32 ownNum = *own;
        // The rows are read on the database's thread; the time is taken here, on the clock's.
        auto query = db->watch<Rows>({ u"nodes"_s, u"channels"_s }, [ownNum](Connection& c) {
            return Rows(selectRadioNodes(c, ownNum), selectChannels(c));
        });
        return liveValue(ref, std::move(query), [ownNum, clock](const Rows& rows) {
            return RadioStats::of(rows.first, rows.second, ownNum, clock->now());
        });
    },
    // Every node is read again after each write to the node rows: only while a screen shows
    // the figures.
    ProviderLifetime::autoDispose);

} // namespace korvane
