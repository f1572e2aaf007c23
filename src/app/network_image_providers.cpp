#include "app/network_image_providers.h"

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "ui/kit/network_image_cache.h"

namespace korvane {

const Provider<ImageHosts> imageHostsProvider(
    "imageHosts", [](ProviderRef<ImageHosts>&) { return ImageHosts::configured(); });

const Provider<std::shared_ptr<NetworkImageCache>> networkImageCacheProvider(
    "networkImageCache", [](ProviderRef<std::shared_ptr<NetworkImageCache>>& ref) {
        return std::make_shared<NetworkImageCache>(
            ref.watch(imageHostsProvider), *ref.read(timeSourceProvider));
    });

} // namespace korvane
