#include "features/settings/extras/fixed_position_tile_model.h"

#include "app/app_router.h"
#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/phone_fix.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "core/common/error.h"
#include "data/database/app_database.h"
#include "data/mesh/position_sharer.h"
#include "data/settings/position_section.h"
#include "ui/kit/toasts.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using OptionalPosition = std::optional<meshtastic::Position>;

    QCoro::Task<OptionalPosition> positionFromComputer(LocationService* location, Clock& clock)
    {
        QCoro::Task<PositionFix> taking = phoneFix(location, clock);
        const PositionFix fix = co_await std::move(taking);
        co_return PositionSharer::positionOf(fix);
    }

    QCoro::Task<OptionalPosition> positionGiven(OptionalPosition position) { co_return position; }

} // namespace

QString FixedPositionTileModel::pickerView() { return u"FixedPositionPicker"_s; }

QString FixedPositionTileModel::pendingSubtitle()
{
    return u"Позиция ещё не задана — выберите, откуда её взять"_s;
}

QString FixedPositionTileModel::fixedSubtitle()
{
    return u"The last known latitude, longitude and altitude are broadcast over the mesh on the "
           u"position interval, rather than a live GPS fix."_s;
}

QString FixedPositionTileModel::notAcknowledgedText() { return u"Нода не подтвердила команду"_s; }

FixedPositionTileModel::FixedPositionTileModel(QObject* parent)
    : QObject(parent)
{
}

FixedPositionTileModel::FixedPositionTileModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

FixedPositionTileModel::~FixedPositionTileModel() = default;

void FixedPositionTileModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void FixedPositionTileModel::attach(ProviderContainer& container)
{
    if (container.isDisposed())
        return;
    m_container = &container;
    m_storedSubscription = container.listen(
        configProvider(PositionSection::key()),
        [this](const AsyncValue<std::optional<meshtastic::Config>>& stored) {
            // A value that cannot be read keeps the last one.
            if (!stored.hasValue())
                return;
            m_stored
                = stored.value() ? stored.value()->position() : meshtastic::Config_PositionConfig();
            // A position the radio took is stored with the flag: from then on the flag holds
            // the switch.
            if (hasFixedPosition())
                m_pending = false;
            Q_EMIT changed();
        },
        true);
    m_ownNodeSubscription = container.listen(
        ownNodeProvider,
        [this](
            const AsyncValue<std::optional<Node>>& own) { m_ownNode = own.valueOr(std::nullopt); },
        true);
    m_canSendSubscription = container.listen(
        canSendProvider,
        [this](const bool& canSend) {
            m_canSend = canSend;
            Q_EMIT changed();
        },
        true);
}

QString FixedPositionTileModel::subtitle() const
{
    return m_pending && !hasFixedPosition() ? pendingSubtitle() : fixedSubtitle();
}

bool FixedPositionTileModel::acting() const
{
    return m_container && !m_container->isDisposed() && controlsEnabled();
}

void FixedPositionTileModel::toggle(bool on)
{
    if (!acting())
        return;
    if (on)
        setPending(true);
    else if (hasFixedPosition())
        Q_EMIT removalAsked();
    else
        setPending(false);
}

void FixedPositionTileModel::remove()
{
    if (!acting())
        return;
    send(positionGiven(std::nullopt));
}

void FixedPositionTileModel::fromPhone()
{
    if (!acting())
        return;
    ProviderContainer& container = *m_container;
    send(positionFromComputer(
        container.read(platformServicesProvider)->location(), *container.read(timeSourceProvider)));
}

void FixedPositionTileModel::manual()
{
    if (!acting())
        return;
    ProviderContainer& container = *m_container;
    QVariantMap start;
    if (m_ownNode && m_ownNode->latitude() && m_ownNode->longitude()) {
        start.insert(u"latitude"_s, *m_ownNode->latitude());
        start.insert(u"longitude"_s, *m_ownNode->longitude());
        if (m_ownNode->altitude())
            start.insert(u"altitude"_s, *m_ownNode->altitude());
    }
    const QPointer<FixedPositionTileModel> self(this);
    container.read(appRouterProvider)
        ->pushForResult(pickerView(), start, PageKind::slideFromEnd, this,
            [self](const std::optional<QVariant>& result) {
                if (!self || !result || !result->canConvert<PositionFix>() || !self->acting())
                    return;
                self->send(positionGiven(manualPosition(result->value<PositionFix>())));
            });
}

meshtastic::Position FixedPositionTileModel::manualPosition(const PositionFix& fix)
{
    meshtastic::Position position = PositionSharer::positionOf(fix);
    position.set_location_source(meshtastic::Position_LocSource_LOC_MANUAL);
    return position;
}

void FixedPositionTileModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void FixedPositionTileModel::setPending(bool pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    Q_EMIT changed();
}

QCoro::Task<void> FixedPositionTileModel::send(QCoro::Task<OptionalPosition> source)
{
    const QPointer<FixedPositionTileModel> self(this);
    ProviderContainer& container = *m_container;
    const AdminSettings settings = container.read(adminSettingsProvider);
    const std::shared_ptr<AppDatabase> database = container.read(databaseProvider);
    const meshtastic::Config_PositionConfig stored = m_stored;
    setBusy(true);
    std::optional<QString> message;
    try {
        const OptionalPosition position = co_await std::move(source);
        QCoro::Task<bool> setting
            = PositionSection::setFixed(settings, *database, stored, position);
        // On success the pending mark goes when the stored section shows the flag, not before:
        // the switch would flicker off while the cache is read back.
        if (!co_await std::move(setting))
            message = notAcknowledgedText();
    } catch (...) {
        message = errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    self->setBusy(false);
    if (message)
        Toasts::instance()->error(*message);
}

} // namespace korvane
