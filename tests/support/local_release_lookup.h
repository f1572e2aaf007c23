#pragma once

#include "app/provider_container.h"
#include "app/update_providers.h"
#include "core/async/clock.h"
#include "core/update/release_lookup.h"

#include <QUrl>

#include <memory>

namespace korvane::test {

// The shell asks for the newest release as soon as it shows. Tests never reach outside the
// machine: this points the release lookup of `container` at a loopback port where nothing
// listens, so the check quietly finds no release. Call it before anything is built.
inline void keepReleaseLookupLocal(ProviderContainer& container, Clock& clock = Clock::system())
{
    container.overrideValue(releaseLookupProvider,
        std::make_shared<const ReleaseLookup>(QUrl(QStringLiteral("https://127.0.0.1:9")), clock));
}

} // namespace korvane::test
