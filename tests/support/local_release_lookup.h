#pragma once

#include "app/provider_container.h"
#include "app/update_providers.h"
#include "core/async/clock.h"
#include "core/update/release_lookup.h"

#include "support/reserved_port.h"

#include <QUrl>

#include <memory>

namespace korvane::test {

// The shell asks for the newest release as soon as it shows. Tests never reach outside the
// machine: this points the release lookup of `container` at a loopback port kept for this
// process where nothing listens, so the check quietly finds no release. Call it before anything
// is built.
inline void keepReleaseLookupLocal(ProviderContainer& container, Clock& clock = Clock::system())
{
    static const ReservedPort nowhere;
    container.overrideValue(releaseLookupProvider,
        std::make_shared<const ReleaseLookup>(
            QUrl(QStringLiteral("https://127.0.0.1:%1").arg(nowhere.port())), clock));
}

} // namespace korvane::test
