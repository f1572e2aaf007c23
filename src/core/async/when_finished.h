#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace korvane {

// Calls `done(future)` in `context`'s thread once `future` has finished (with a result, a failure
// or cancelled), unless `context` has been destroyed by then; then nothing is called. Use it
// where the context may go first: QFuture::then(context, ...) of Qt 6.4 asserts, or crashes, when
// its context is destroyed before the future finishes. The continuation reads the result with
// result() (takeResult() would reset a future whose promise may still be alive).
template <class T, class Done>
void whenFinished(const QFuture<T>& future, QObject* context, Done done)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
        [watcher, done = std::move(done)]() mutable {
            watcher->deleteLater();
            done(watcher->future());
        });
    watcher->setFuture(future);
}

} // namespace korvane
