#include "features/settings/admin/administration_page_model.h"

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "ui/kit/toasts.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString AdministrationPageModel::sentText() { return u"Команда отправлена"_s; }
QString AdministrationPageModel::notAcknowledgedText() { return u"Нода не подтвердила"_s; }
QString AdministrationPageModel::noShutdownText()
{
    return u"Выключение не поддерживается на этом устройстве"_s;
}

AdministrationPageModel::AdministrationPageModel(QObject* parent)
    : QObject(parent)
{
}

AdministrationPageModel::AdministrationPageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

AdministrationPageModel::~AdministrationPageModel() = default;

void AdministrationPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void AdministrationPageModel::attach(ProviderContainer& container)
{
    if (container.isDisposed())
        return;
    m_container = &container;
    m_radio.follow(container, [this] { Q_EMIT changed(); });
    m_ownNodeSubscription = container.listen(
        ownNodeProvider,
        [this](const AsyncValue<std::optional<Node>>& own) {
            // A row that cannot be read keeps the role last seen.
            if (!own.hasValue())
                return;
            const int role = own.value() ? int(own.value()->role()) : 0;
            if (role == m_role)
                return;
            m_role = role;
            Q_EMIT changed();
            Q_EMIT keepChanged();
        },
        true);
    m_deviceSubscription = container.listen(
        ownDeviceProvider,
        [this](const AsyncValue<OwnDevice>& device) {
            const bool can = device.hasValue() && device.value().metadata
                && device.value().metadata->can_shutdown();
            if (can == m_canShutdown)
                return;
            m_canShutdown = can;
            Q_EMIT changed();
        },
        true);
}

void AdministrationPageModel::setKeepFavorites(bool keep)
{
    if (keep == m_keepFavorites)
        return;
    m_keepFavorites = keep;
    Q_EMIT keepChanged();
}

bool AdministrationPageModel::shutdownWanted()
{
    if (!isEnabled())
        return false;
    if (m_canShutdown)
        return true;
    Toasts::instance()->show(noShutdownText());
    return false;
}

void AdministrationPageModel::prepareNodeDbReset() { setKeepFavorites(true); }

void AdministrationPageModel::reboot() { runTask(DeviceAction::reboot, true); }

void AdministrationPageModel::shutdown()
{
    if (m_canShutdown)
        runTask(DeviceAction::shutdown, true);
}

void AdministrationPageModel::resetNodeDb() { runTask(DeviceAction::nodeDbReset, keepFavorites()); }

void AdministrationPageModel::resetConfig() { runTask(DeviceAction::factoryResetConfig, true); }

void AdministrationPageModel::resetDevice() { runTask(DeviceAction::factoryResetDevice, true); }

void AdministrationPageModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<void> AdministrationPageModel::runTask(DeviceAction action, bool keepFavorites)
{
    if (!isEnabled() || !m_container || m_container->isDisposed())
        co_return;
    const QPointer<AdministrationPageModel> self(this);
    ProviderContainer& container = *m_container;
    const quint32 ownNum = *m_radio.ownNum();
    const int role = m_role;
    const AdminSettings settings = container.read(adminSettingsProvider);
    const std::shared_ptr<AppDatabase> database = container.read(databaseProvider);
    const std::shared_ptr<RadioSession> session = container.read(radioProvider);
    setBusy(true);
    std::optional<bool> taken;
    QString failure;
    try {
        QCoro::Task<bool> running
            = DeviceActions::run(settings, *database, ownNum, action, keepFavorites, role);
        taken = co_await std::move(running);
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    // The radio forgets its keys and bonds on a full reset: this session cannot go on with it.
    if (taken == true && action == DeviceAction::factoryResetDevice && session)
        co_await session->disconnect();
    if (!self)
        co_return;
    self->setBusy(false);
    if (!taken)
        Toasts::instance()->error(failure);
    else
        Toasts::instance()->show(*taken ? sentText() : notAcknowledgedText());
}

} // namespace korvane
