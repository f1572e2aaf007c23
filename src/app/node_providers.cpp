/*
 * Turns live database queries and user settings into the node list, the map's points and the node
 * commands. Rows flow from nodesProvider through filteredNodesProvider, which drops mirror nodes
 * of another preset and applies the filter, and on to mapPointsProvider. What a provider takes
 * with watch rebuilds it on change; what it takes with read, such as the time source, does not.
 * The filter itself lives in memory, and nodeFilterPersistProvider first restores it from the
 * database and only then writes changes back.
 */
#include "app/node_providers.h"

#include "app/app_setting_keys.h"
#include "app/async_provider_values.h"
#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "app/shell_providers.h"
#include "core/async/when_finished.h"
#include "core/proto/channel_names.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/mesh/node_actions.h"

#include "meshtastic/config.pb.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString loraKey = u"config.lora"_s;

    // The preset of a cached LoRa configuration; none when it does not decode.
    std::optional<QString> presetOf(const std::optional<ConfigBlob>& blob)
    {
        if (!blob)
            return std::nullopt;
        meshtastic::Config config;
        // A blob that does not parse and one that holds another section of the configuration both
        // end as none. Without the has_lora test, the second would be named after a default LoRa
        // section that nobody configured.
        if (!config.ParseFromArray(blob->data().constData(), int(blob->data().size()))
            || !config.has_lora())
            return std::nullopt;
        return proto::modemPresetName(config.lora());
    }

    // `source` with its list mapped by `map`, keeping its loading and failure states.
    template <class T, class Map>
    AsyncValue<QList<T>> mapList(const AsyncValue<QList<T>>& source, Map map)
    {
        // Failure is tested first because a failed source may still hold its last list, and
        // testing hasValue first would pass the failure off as data. That earlier list goes
        // through `map` too, so rows kept beside an error obey the same filter.
        if (source.hasError()) {
            std::optional<QList<T>> previous;
            if (source.hasValue())
                previous = map(source.value());
            return AsyncValue<QList<T>>::failure(
                source.errorText(), source.exception(), std::move(previous));
        }
        if (!source.hasValue())
            return AsyncValue<QList<T>>::loading();
        AsyncValue<QList<T>> mapped = AsyncValue<QList<T>>::data(map(source.value()));
        // A source that holds a list while it loads again stays marked as reloading; otherwise
        // followers would take the old rows for final.
        return source.isLoading() ? mapped.reloading() : mapped;
    }

    // The own node number as the filter and the map take it: 0 is none.
    std::optional<qint64> ownOrNone(quint32 num)
    {
        return num != 0 ? std::optional<qint64>(num) : std::nullopt;
    }

} // namespace

const Provider<AsyncValue<QList<Node>>> nodesProvider(
    "nodes",
    [](ProviderRef<AsyncValue<QList<Node>>>& ref) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        // Watched, so switching the mirror on or off replaces the live query itself.
        const bool withMirror = ref.watch(mirrorActiveProvider);
        return liveValue(ref, db->watchNodes(withMirror));
    },
    // Every node is read again after each write to the node rows (every text heard): only while
    // a screen on view follows them.
    ProviderLifetime::autoDispose);

const ProviderFamily<quint32, AsyncValue<std::optional<Node>>> nodeProvider(
    "node",
    [](ProviderRef<AsyncValue<std::optional<Node>>>& ref, const quint32& num) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        // The table named here decides when the row is read again; if readNode came to depend on
        // another table, that one would have to be listed as well.
        return liveValue(ref,
            db->watch<std::optional<Node>>({ u"nodes"_s },
                [num](Connection& connection) { return AppDatabase::readNode(connection, num); }));
    },
    // Read again after every write to the node rows: only while a page on view follows it, not
    // for every node whose page was ever opened.
    ProviderLifetime::autoDispose);

const Provider<NodeFilter> nodeFilterProvider(
    "nodeFilter", [](ProviderRef<NodeFilter>&) { return NodeFilter(); });

// The listener is in place before the stored value is read but ignores changes until `restored` is
// set, so a change made while the read is pending cannot overwrite the stored filter. A database
// switch runs the whole sequence again with a fresh State.
const Provider<std::monostate> nodeFilterPersistProvider(
    "nodeFilterPersist", [](ProviderRef<std::monostate>& ref) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const QPointer<ProviderContainer> container = &ref.container();
        struct State {
            bool restored = false;
            // The stored form of the filter as it was before the change being heard.
            std::optional<QString> lastEncoding;
            ProviderSubscription subscription;
            bool disposed = false;
        };
        auto state = std::make_shared<State>();
        state->subscription = ref.container().listen(
            nodeFilterProvider, [state, container](const NodeFilter& filter) {
                if (!state->restored || state->disposed || !container)
                    return;
                QString encoding = filter.encode();
                // The encoding leaves out the search text, so typing in the search field changes
                // the filter but stops here without a write.
                if (state->lastEncoding == encoding)
                    return;
                state->lastEncoding = std::move(encoding);
                // Not waited for; a failed write costs only the remembered filter.
                saveSetting(*container, AppSettingKeys::nodesFilter(), *state->lastEncoding);
            });
        whenFinished(db->getSetting(AppSettingKeys::nodesFilter()), &ref.container(),
            [state, container](QFuture<std::optional<QString>> reading) {
                // A database switch may dispose this build while its read is pending; the late
                // result must not replace the filter that the next build restores.
                if (state->disposed || !container || container->isDisposed())
                    return;
                std::optional<QString> stored;
                try {
                    // The future has already finished, so this does not block; it rethrows a
                    // stored exception, which the catch turns into nothing stored. A cancelled
                    // read has no result to fetch, hence the count.
                    reading.waitForFinished();
                    if (reading.resultCount() > 0)
                        stored = reading.result();
                } catch (...) {
                    // Unreadable counts as nothing stored.
                }
                // The search text typed in this run stays.
                const QString query = container->read(nodeFilterProvider).query();
                const NodeFilter restored = NodeFilter::decode(stored).copyWith({ .query = query });
                // Both fields are set before the filter, because setting it reaches the listener
                // above, which then finds the same encoding and does not write the restored filter
                // straight back.
                state->lastEncoding = restored.encode();
                state->restored = true;
                container->set(nodeFilterProvider, restored);
            });
        ref.onDispose([state] {
            state->disposed = true;
            state->subscription.reset();
        });
        return std::monostate();
    });

const Provider<AsyncValue<std::optional<QString>>> ownPresetProvider(
    "ownPreset", [](ProviderRef<AsyncValue<std::optional<QString>>>& ref) {
        return liveValue(ref, ref.watch(databaseProvider)->watchConfigBlob(loraKey), presetOf);
    });

const Provider<std::optional<NodeArea>> nodeAreaProvider(
    "nodeArea", [](ProviderRef<std::optional<NodeArea>>& ref) -> std::optional<NodeArea> {
        // All three are watched before the early return, so the area follows each of them even
        // while there is none.
        const bool enabled = ref.watch(areaEnabledProvider);
        const std::optional<GeoPoint> center = ref.watch(areaCenterProvider);
        const double km = ref.watch(areaRadiusProvider);
        if (!enabled || !center)
            return std::nullopt;
        return NodeArea { *center, km };
    });

const Provider<PositionRules> positionRulesProvider(
    "positionRules", [](ProviderRef<PositionRules>& ref) {
        return PositionRules { ref.watch(positionCorrectionProvider),
            ref.watch(jammerZonesProvider) };
    });

const Provider<AsyncValue<QList<Node>>> filteredNodesProvider(
    "filteredNodes",
    [](ProviderRef<AsyncValue<QList<Node>>>& ref) {
        const NodeFilter filter = ref.watch(nodeFilterProvider);
        const std::optional<qint64> ownNum = ownOrNone(ref.watch(ownNodeNumProvider));
        const std::optional<NodeArea> area = ref.watch(nodeAreaProvider);
        // An own preset still loading counts as unknown, and keepsForPreset then keeps every
        // mirror node; the list may shrink once the preset arrives.
        const std::optional<QString> ownPreset = ref.watch(ownPresetProvider).valueOr(std::nullopt);
        const PositionRules rules = ref.watch(positionRulesProvider);
        const AsyncValue<QList<Node>>& nodes = ref.watch(nodesProvider);
        // Whatever the filter derives from the time is as of this build; the passing of time alone
        // does not refresh the list.
        const QDateTime now = ref.read(timeSourceProvider)->now();
        return mapList(nodes, [&](const QList<Node>& all) {
            QList<Node> kept;
            kept.reserve(all.size());
            for (const Node& node : all) {
                if (keepsForPreset(node, ownPreset))
                    kept.append(node);
            }
            return filter.apply(kept, area, rules.correction, ownNum, rules.zones, now);
        });
    },
    ProviderLifetime::autoDispose);

const Provider<QList<MapPoint>> mapPointsProvider(
    "mapPoints",
    [](ProviderRef<QList<MapPoint>>& ref) {
        const std::optional<qint64> ownNum = ownOrNone(ref.watch(ownNodeNumProvider));
        const QList<Node> nodes = ref.watch(filteredNodesProvider).valueOr({});
        const PositionRules rules = ref.watch(positionRulesProvider);
        return mapPoints(
            nodes, rules.correction, ownNum, rules.zones, ref.read(timeSourceProvider)->now());
    },
    ProviderLifetime::autoDispose);

const Provider<std::optional<quint32>> mapFocusProvider(
    "mapFocus", [](ProviderRef<std::optional<quint32>>&) { return std::optional<quint32>(); });

const Provider<std::shared_ptr<NodeActions>> nodeActionsProvider(
    "nodeActions", [](ProviderRef<std::shared_ptr<NodeActions>>& ref) {
        const std::shared_ptr<RadioSession> session = ref.read(radioProvider);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        // The functions below hold the session weakly, so once it is gone they answer with
        // disconnected, no own number and packet id 0 instead of reaching a destroyed object.
        const QPointer<RadioSession> link = session.get();
        NodeActions::SendPacket send = [link](meshtastic::MeshPacket& packet) {
            // Only after the container (and the session) are gone.
            if (!link)
                return QtFuture::makeReadyFuture(DeliveryResult(DeliveryStatus::disconnected));
            return link->sendPacket(packet);
        };
        NodeActions::OwnNum ownNum = [link]() -> std::optional<quint32> {
            // Outside the ready state the commands see no own number, whatever the session would
            // still report.
            if (!link || link->state() != RadioState::ready)
                return std::nullopt;
            return link->myNodeNum();
        };
        NodeActions::NextId nextId
            = [link]() -> quint32 { return link ? link->queue().nextId() : 0; };
        // The commands refer to the database; holding it here keeps it open while they are.
        return std::shared_ptr<NodeActions>(
            new NodeActions(*db, std::move(send), std::move(ownNum), std::move(nextId)),
            [db](NodeActions* actions) { delete actions; });
    });

const Provider<std::monostate> orientationApplierProvider(
    "orientationApplier", [](ProviderRef<std::monostate>&) { return std::monostate(); });

bool keepsForPreset(const Node& node, const std::optional<QString>& ownPreset)
{
    if (node.onRadio())
        return true;
    const std::optional<QString>& preset = node.modemPreset();
    // An empty name counts as unknown, like a missing one, and unknown on either side keeps the
    // node. With the own preset "LongFast", a mirror node on "MediumSlow" is dropped, while one on
    // "LongFast" or without a preset stays.
    if (!preset || preset->isEmpty() || !ownPreset || ownPreset->isEmpty())
        return true;
    return *preset == *ownPreset;
}

} // namespace korvane
