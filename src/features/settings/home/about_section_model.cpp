#include "features/settings/home/about_section_model.h"

#include "app/app_setting_keys.h"
#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "app/shell/update_banner_model.h"
#include "app/update_providers.h"
#include "core/common/error.h"
#include "ui/kit/toasts.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString AboutSectionModel::latestText() { return u"Установлена последняя версия"_s; }

QString AboutSectionModel::failurePrefix() { return u"Не удалось проверить: "_s; }

QString AboutSectionModel::availableText(const QString& tag)
{
    return u"Доступна версия "_s + tag + u" — нажмите, чтобы скачать"_s;
}

AboutSectionModel::AboutSectionModel(QObject* parent)
    : QObject(parent)
    , m_version(u"…"_s)
{
}

AboutSectionModel::AboutSectionModel(ProviderContainer& container, QObject* parent)
    : AboutSectionModel(parent)
{
    attach(container);
}

AboutSectionModel::~AboutSectionModel() = default;

void AboutSectionModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void AboutSectionModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_versionSubscription = container.listen(
        appVersionProvider,
        [this](const AsyncValue<QString>& version) {
            const QString text = version.hasValue() ? version.value() : u"…"_s;
            if (text == m_version)
                return;
            m_version = text;
            Q_EMIT versionChanged();
        },
        true);
    m_autoCheckSubscription = container.listen(
        updateAutoCheckProvider,
        [this](const bool& on) {
            if (on == m_autoCheck)
                return;
            m_autoCheck = on;
            Q_EMIT autoCheckChanged();
        },
        true);
}

void AboutSectionModel::setAutoCheck(bool on)
{
    if (!m_container || m_container->isDisposed())
        return;
    // A failed write is journalled by saveSetting; the switch keeps showing the stored value.
    (void)saveSetting(*m_container, AppSettingKeys::updateAutoCheck(),
        on ? u"true"_s : u"false"_s);
}

void AboutSectionModel::setChecking(bool checking)
{
    if (checking == m_checking)
        return;
    m_checking = checking;
    Q_EMIT checkingChanged();
}

void AboutSectionModel::check()
{
    if (m_checking || !m_container || m_container->isDisposed())
        return;
    checkTask();
}

QCoro::Task<void> AboutSectionModel::checkTask()
{
    const QPointer<AboutSectionModel> self(this);
    const QPointer<ProviderContainer> container = m_container;
    setChecking(true);

    std::optional<AppRelease> release;
    std::optional<QString> failure;
    try {
        const AsyncValue<QString> version = container->read(appVersionProvider);
        if (!version.hasValue())
            throw Error(version.hasError() ? version.errorText() : u"версия неизвестна"_s);
        QCoro::Task<std::optional<AppRelease>> checking
            = checkForUpdate(container->read(releaseLookupProvider), version.value());
        release = co_await std::move(checking);
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    // The card has gone: nothing is stored or shown any more.
    if (!self || !container || container->isDisposed())
        co_return;

    if (failure) {
        Toasts::instance()->error(failurePrefix() + *failure);
    } else if (!release) {
        Toasts::instance()->show(latestText(), ToastKind::Info, std::function<void()>());
    } else {
        // Back comes the banner even for a release the user had dismissed.
        (void)saveSetting(*container, AppSettingKeys::updateDismissed(), QString());
        container->invalidate(latestReleaseProvider);
        LinkOpener* opener = nullptr;
        if (const PlatformServices* services = container->read(platformServicesProvider))
            opener = services->linkOpener();
        const QPointer<LinkOpener> guardedOpener(opener);
        const AppRelease found = *release;
        Toasts::instance()->show(availableText(found.tag), ToastKind::Info,
            [guardedOpener, found] { openRelease(guardedOpener.data(), found); });
    }
    setChecking(false);
}

} // namespace korvane
