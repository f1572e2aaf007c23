#include "app/radio_stats_provider.h"

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/node_providers.h"
#include "core/radio/radio_session.h"

namespace korvane {

// The node rows are those the node list reads (nodesProvider), so a write to the nodes table
// costs one read of them however many screens show them; RadioStats::of keeps to the nodes on
// the radio. A failed read counts with the rows it last had.
const Provider<AsyncValue<RadioStats>> radioStatsProvider(
    "radioStats", [](ProviderRef<AsyncValue<RadioStats>>& ref) {
        const std::shared_ptr<RadioSession> session = ref.watch(radioProvider);
        const std::optional<quint32> own = session->myNodeNum();
        if (!own)
            return AsyncValue<RadioStats>::loading();
        const AsyncValue<QList<Node>>& nodes = ref.watch(nodesProvider);
        const AsyncValue<QList<MeshChannel>>& channels = ref.watch(channelsProvider);
        if (!nodes.hasValue() || !channels.hasValue())
            return AsyncValue<RadioStats>::loading();
        return AsyncValue<RadioStats>::data(RadioStats::of(
            nodes.value(), channels.value(), *own, ref.read(timeSourceProvider)->now()));
    });

} // namespace korvane
