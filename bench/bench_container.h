#pragma once

// The provider container the benchmarks of screens and chats run against: a temporary data
// folder, the virtual clock, the empty set of platform services, and the node database prepared.
// Overrides that must be in place before the database comes go into `configure`.

#include "app/async_value.h"
#include "app/chat_providers.h"
#include "app/chat_target.h"
#include "app/core_providers.h"
#include "app/node_db_actions.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "bench_wait.h"
#include "core/async/virtual_clock.h"
#include "data/database/app_database.h"

#include <QTemporaryDir>

#include <functional>

namespace korvane::bench {

struct BenchContainer {
    QTemporaryDir dir;
    VirtualClock clock;
    PlatformServices services;
    ProviderContainer container;

    explicit BenchContainer(const std::function<void(ProviderContainer&)>& configure = {})
    {
        container.overrideValue(platformServicesProvider, &services);
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(timeSourceProvider, static_cast<Clock*>(&clock));
        if (configure)
            configure(container);
        bool prepared = false;
        [](ProviderContainer& c, bool& done) -> QCoro::Task<void> {
            QCoro::Task<void> preparing = prepareNodeDb(c);
            co_await std::move(preparing);
            done = true;
        }(container, prepared);
        runUntil([&] { return prepared; });
    }

    // `rows` (newest first) as a read of the newest messages of `chatId` from the node database
    // in use, the way a feed's provider reports them.
    AsyncValue<FeedPage> feedPage(const QString& chatId, QList<Message> rows)
    {
        const QString source = feedSourceOf(
            container.read(databaseProvider)->path(), ChatTarget::parse(chatId), false);
        return AsyncValue<FeedPage>::data(
            { .rows = std::move(rows), .olderExist = false, .source = source });
    }
};

} // namespace korvane::bench
