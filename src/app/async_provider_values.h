#pragma once

// Builds of future and stream providers: each returns the loading state at once and later
// replaces the provider's value through its setter, so watchers and listeners hear the result.
// Results that arrive after the value was disposed (a rebuild, the container's end) are dropped.
//
//     const Provider<AsyncValue<QList<RecentConnection>>> recentConnectionsProvider("recent",
//         [](ProviderRef<AsyncValue<QList<RecentConnection>>>& ref) {
//             return liveValue(ref, ref.watch(databaseProvider)->watchRecent());
//         });

#include "app/async_value.h"
#include "app/provider_container.h"
#include "core/async/when_finished.h"
#include "core/common/error.h"
#include "data/database/live_query.h"

#include <QCoroTask>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace korvane {

// The results of `query`, mapped by `map`, as the provider's value; the query lives as long as
// the value. A failed run keeps the last value beside the error.
template <class U, class R, class Map>
AsyncValue<U> liveValue(
    ProviderRef<AsyncValue<U>>& ref, std::unique_ptr<LiveQuery<R>> query, Map map)
{
    std::shared_ptr<LiveQuery<R>> live(std::move(query));
    auto set = ref.setter();
    auto last = std::make_shared<std::optional<U>>();
    live->subscribe(
        live.get(),
        [set, last, map](const R& result) {
            *last = map(result);
            set(AsyncValue<U>::data(**last));
        },
        [set, last](const QString& message) { set(AsyncValue<U>::failure(message, {}, *last)); });
    ref.onDispose([live] { live->close(); });
    return AsyncValue<U>::loading();
}

template <class U>
AsyncValue<U> liveValue(ProviderRef<AsyncValue<U>>& ref, std::unique_ptr<LiveQuery<U>> query)
{
    return liveValue(ref, std::move(query), [](const U& result) { return result; });
}

namespace detail {
    template <class U>
    QCoro::Task<void> deliverTask(QCoro::Task<U> task, std::function<void(AsyncValue<U>)> set)
    {
        std::optional<AsyncValue<U>> outcome;
        try {
            U value = co_await std::move(task);
            outcome = AsyncValue<U>::data(std::move(value));
        } catch (...) {
            outcome = AsyncValue<U>::failure(std::current_exception());
        }
        set(std::move(*outcome));
    }
} // namespace detail

// The result of `task` (already running) as the provider's value.
template <class U> AsyncValue<U> taskValue(ProviderRef<AsyncValue<U>>& ref, QCoro::Task<U> task)
{
    detail::deliverTask(std::move(task), ref.setter());
    return AsyncValue<U>::loading();
}

// The result of `future` as the provider's value.
template <class U> AsyncValue<U> futureValue(ProviderRef<AsyncValue<U>>& ref, QFuture<U> future)
{
    whenFinished(future, &ref.container(), [set = ref.setter()](QFuture<U> finished) {
        std::optional<AsyncValue<U>> outcome;
        try {
            // Rethrows the failure the future carries.
            finished.waitForFinished();
            if (finished.resultCount() == 0)
                throw Error(QStringLiteral("операция прервана"));
            outcome = AsyncValue<U>::data(finished.result());
        } catch (...) {
            outcome = AsyncValue<U>::failure(std::current_exception());
        }
        set(std::move(*outcome));
    });
    return AsyncValue<U>::loading();
}

} // namespace korvane
