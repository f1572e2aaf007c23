#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace korvane {

// Calls `done(future)` in `context`'s thread once `future` has finished (with a result, a failure
// or cancelled), unless `context` has been destroyed by then; then nothing is called. Use it
// instead of QFuture::then and onFailed, which in Qt 6.4 are unsafe here in two ways: a
// continuation attached while another thread finishes the future can run twice (the second run
// finds its promise moved away and crashes), and a context destroyed before the future finishes
// asserts, or crashes. The watcher hears the end under the future's own lock, so it hears it once.
// The continuation reads the result with result() (takeResult() would reset a future whose
// promise may still be alive); a future that failed or was cancelled has no result to read.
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
