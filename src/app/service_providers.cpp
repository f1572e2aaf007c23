#include "app/service_providers.h"

#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/mesh/position_service.h"
#include "data/mesh/position_sharer.h"

#include <QPointer>

namespace korvane {

const Provider<std::shared_ptr<PositionService>> positionServiceProvider(
    "positionService", [](ProviderRef<std::shared_ptr<PositionService>>& ref) {
        const std::shared_ptr<RadioSession> session = ref.read(radioProvider);
        const bool share = ref.watch(positionShareProvider);
        const bool canSend = ref.watch(canSendProvider);
        const int intervalMin = ref.watch(positionIntervalProvider);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        if (!share || !canSend)
            return std::shared_ptr<PositionService>();

        const std::weak_ptr<RadioSession> weakSession = session;
        auto sharer = std::make_shared<PositionSharer>(
            *db,
            [weakSession](meshtastic::MeshPacket& packet) {
                const std::shared_ptr<RadioSession> bound = weakSession.lock();
                if (!bound)
                    return QtFuture::makeReadyFuture(DeliveryResult(DeliveryStatus::disconnected));
                return bound->sendPacket(packet);
            },
            [weakSession]() -> std::optional<quint32> {
                const std::shared_ptr<RadioSession> bound = weakSession.lock();
                if (!bound || bound->state() != RadioState::ready)
                    return std::nullopt;
                return bound->myNodeNum();
            },
            [weakSession]() -> quint32 {
                const std::shared_ptr<RadioSession> bound = weakSession.lock();
                return bound ? bound->queue().nextId() : 0;
            });
        PlatformServices* services = ref.read(platformServicesProvider);
        auto service
            = std::make_shared<PositionService>(sharer, services ? services->location() : nullptr,
                *ref.read(timeSourceProvider), std::chrono::minutes(intervalMin));
        ref.notifyOn(service.get(), &PositionService::changed);
        ref.onDispose([service] { service->dispose(); });
        service->start();
        return service;
    });

} // namespace korvane
