#pragma once

#include "app/provider.h"
#include "core/geo/links.h"

#include "korvane_app_export.h"

#include <memory>

namespace korvane {

class NetworkImageCache;

// The two image hosts whose links get thumbnails: the ones this build was configured with.
extern KORVANE_APP_EXPORT const Provider<ImageHosts> imageHostsProvider;
// The application's cache of pictures from those hosts, on the container's clock.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<NetworkImageCache>>
    networkImageCacheProvider;

} // namespace korvane
