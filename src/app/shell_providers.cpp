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

    quint32 linkNodeNum(const RadioSession& session, quint32 activeNodeDb)
    {
        if (!session.target())
            return activeNodeDb;
        return session.readyNodeNum().value_or(0);
    }
} // namespace

namespace {
    // A node number worked out by `pick` from the radio session and the node database in use,
    // again at every change of the session; the value changes only when the number does.
    quint32 followSession(
        ProviderRef<quint32>& ref, quint32 (*pick)(const RadioSession&, quint32 activeNodeDb))
    {
        const quint32 active = ref.watch(activeNodeDbProvider);
        const std::shared_ptr<RadioSession> session = ref.read(radioProvider);
        RadioSession* raw = session.get();
        ref.keep(QObject::connect(raw, &RadioSession::changed, raw,
            [raw, active, pick, set = ref.setter()] { set(pick(*raw, active)); }));
        return pick(*raw, active);
    }
} // namespace

const Provider<quint32> ownNodeNumProvider(
    "ownNodeNum", [](ProviderRef<quint32>& ref) { return followSession(ref, ownNodeNum); });

const Provider<quint32> linkNodeNumProvider(
    "linkNodeNum", [](ProviderRef<quint32>& ref) { return followSession(ref, linkNodeNum); });

const Provider<AsyncValue<std::optional<Node>>> linkNodeProvider(
    "linkNode",
    [](ProviderRef<AsyncValue<std::optional<Node>>>& ref) {
        const quint32 num = ref.watch(linkNodeNumProvider);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        if (num == 0)
            return AsyncValue<std::optional<Node>>::data(std::nullopt);
        return liveValue(ref,
            db->watch<std::optional<Node>>({ NodesTable::info().name() },
                [num](Connection& connection) { return AppDatabase::readNode(connection, num); }));
    },
    ProviderLifetime::autoDispose);

} // namespace korvane
