#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace korvane {

// Runs `work` on `pool` and returns its result as a future; continue on the caller's thread with
// `.then(context, ...)`. A pool of one thread runs the work in the order given.
template <class Work> auto runOn(QThreadPool& pool, Work work)
{
    using T = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<T>)
            work();
        else
            promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace korvane
