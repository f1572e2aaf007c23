#include "app/update_providers.h"

#include "app/app_setting_keys.h"
#include "app/async_provider_values.h"
#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/common/error.h"
#include "core/update/version.h"
#include "data/database/app_database.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // "update.autoCheck" as stored, loading until it was read. Read from the application
    // database itself: a node database switch neither reloads it nor repeats the check.
    const Provider<AsyncValue<bool>> autoCheckStoredProvider(
        "autoCheckStored", [](ProviderRef<AsyncValue<bool>>& ref) {
            return liveValue(ref,
                ref.watch(appDatabaseProvider)->watchSetting(AppSettingKeys::updateAutoCheck()),
                settingOnUnlessFalse);
        });

    QCoro::Task<std::optional<AppRelease>> quietCheck(
        std::shared_ptr<const ReleaseLookup> lookup, QString runningVersion)
    {
        try {
            QCoro::Task<std::optional<AppRelease>> checking
                = checkForUpdate(std::move(lookup), std::move(runningVersion));
            std::optional<AppRelease> release = co_await std::move(checking);
            co_return release;
        } catch (...) {
            // The automatic check says nothing about its failures.
        }
        co_return std::nullopt;
    }

} // namespace

const Provider<AsyncValue<QString>> appVersionProvider(
    "appVersion", [](ProviderRef<AsyncValue<QString>>& ref) {
        const PlatformServices* services = ref.read(platformServicesProvider);
        if (!services || services->packageInfo().version.isEmpty())
            return AsyncValue<QString>::failure(u"версия приложения неизвестна"_s);
        return AsyncValue<QString>::data(services->packageInfo().version);
    });

const Provider<std::shared_ptr<const ReleaseLookup>> releaseLookupProvider(
    "releaseLookup", [](ProviderRef<std::shared_ptr<const ReleaseLookup>>& ref) {
        return std::make_shared<const ReleaseLookup>(
            ReleaseLookup::defaultApiBase(), *ref.read(timeSourceProvider));
    });

const Provider<AsyncValue<std::optional<AppRelease>>> latestReleaseProvider(
    "latestRelease", [](ProviderRef<AsyncValue<std::optional<AppRelease>>>& ref) {
        using Result = AsyncValue<std::optional<AppRelease>>;
        const AsyncValue<bool>& wanted = ref.watch(autoCheckStoredProvider);
        if (!wanted.hasValue())
            return wanted.hasError() ? Result::data(std::nullopt) : Result::loading();
        if (!wanted.value())
            return Result::data(std::nullopt);
        const AsyncValue<QString>& version = ref.watch(appVersionProvider);
        if (!version.hasValue())
            return version.hasError() ? Result::data(std::nullopt) : Result::loading();
        return taskValue(ref, quietCheck(ref.read(releaseLookupProvider), version.value()));
    });

const Provider<std::optional<AppRelease>> updateBadgeProvider(
    "updateBadge", [](ProviderRef<std::optional<AppRelease>>& ref) -> std::optional<AppRelease> {
        std::optional<AppRelease> latest = ref.watch(latestReleaseProvider).valueOr(std::nullopt);
        const std::optional<QString> dismissed = ref.watch(_updateDismissedProvider);
        if (latest && dismissed && latest->tag == *dismissed)
            return std::nullopt;
        return latest;
    });

QCoro::Task<std::optional<AppRelease>> checkForUpdate(
    std::shared_ptr<const ReleaseLookup> lookup, QString runningVersion)
{
    QCoro::Task<std::optional<AppRelease>> fetching = lookup->fetchLatestRelease();
    std::optional<AppRelease> release = co_await std::move(fetching);
    if (release && isNewerVersion(release->tag, runningVersion))
        co_return release;
    co_return std::nullopt;
}

} // namespace korvane
