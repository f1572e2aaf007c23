#include "app/shell_providers.h"

#include "app/async_provider_values.h"
#include "app/core_providers.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"

namespace korvane {

namespace {
    quint32 ownNodeNum(const RadioSession& session, quint32 activeNodeDb)
    {
        if (session.state() == RadioState::ready && session.myNodeNum())
            return *session.myNodeNum();
        return activeNodeDb;
    }
} // namespace

const Provider<quint32> ownNodeNumProvider("ownNodeNum", [](ProviderRef<quint32>& ref) {
    const quint32 active = ref.watch(activeNodeDbProvider);
    const std::shared_ptr<RadioSession> session = ref.read(radioProvider);
    RadioSession* raw = session.get();
    ref.keep(QObject::connect(raw, &RadioSession::changed, raw,
        [raw, active, set = ref.setter()] { set(ownNodeNum(*raw, active)); }));
    return ownNodeNum(*raw, active);
});

const Provider<AsyncValue<std::optional<Node>>> linkNodeProvider(
    "linkNode",
    [](ProviderRef<AsyncValue<std::optional<Node>>>& ref) {
        const quint32 num = ref.watch(ownNodeNumProvider);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        if (num == 0)
            return AsyncValue<std::optional<Node>>::data(std::nullopt);
        return liveValue(ref,
            db->watch<std::optional<Node>>({ NodesTable::info().name() },
                [num](Connection& connection) { return AppDatabase::readNode(connection, num); }));
    },
    ProviderLifetime::autoDispose);

} // namespace korvane
