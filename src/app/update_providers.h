#pragma once

// The update check behind the shell's badge: the running version, the newest release when it is
// newer and automatic checks are on, and the release to advertise unless its tag was dismissed.

#include "app/async_value.h"
#include "app/provider.h"
#include "core/update/app_release.h"
#include "core/update/release_lookup.h"

#include "korvane_app_export.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

// The running application's version from the host's package information; the failure when the
// host gave none.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QString>> appVersionProvider;
// Where releases are looked up: the build's REST API address on the container's clock unless
// overridden.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<const ReleaseLookup>>
    releaseLookupProvider;
// The newest release when it is newer than the running version and automatic checks are on;
// none otherwise and on any failure. It waits for the stored "update.autoCheck" before it asks,
// so no request goes out while checks are off, and asks again only when that setting changes
// or after the provider was invalidated (the manual check).
extern KORVANE_APP_EXPORT const Provider<AsyncValue<std::optional<AppRelease>>>
    latestReleaseProvider;
// The release to advertise: the latest release unless the user dismissed its tag.
extern KORVANE_APP_EXPORT const Provider<std::optional<AppRelease>> updateBadgeProvider;

// The latest release when its tag is a newer version than `runningVersion`, else none. Failures
// of the lookup reach the caller.
KORVANE_APP_EXPORT QCoro::Task<std::optional<AppRelease>> checkForUpdate(
    std::shared_ptr<const ReleaseLookup> lookup, QString runningVersion);

} // namespace korvane
