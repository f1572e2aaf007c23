#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace korvane {

// Runs `work` on `pool` and returns its result as a future; continue on the caller's thread with
// `whenFinished(future, context, ...)` or co_await it. A pool of one thread runs the work in the
// order given. An exception that `work` throws becomes the future's failure instead of ending the
// process.
template <class Work> auto runOn(QThreadPool& pool, Work work)
{
    using T = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace korvane
