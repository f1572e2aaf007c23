#pragma once

#include "data/database/database.h"
#include "data/database/live_query_handle.h"

#include <QFutureWatcher>
#include <QPointer>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

// A query that keeps its result current: it runs when first listened to and again after every
// committed write, through the database layer, to one of the tables it reads (scheduling in
// LiveQueryHandle). View models and providers own one per stream they show and drop it (or call
// close()) when they stop listening:
//
//     m_nodes = db.watchNodes(includeMirror);
//     m_nodes->subscribe(this, [this](const QList<Node>& nodes) { applyNodes(nodes); });
//
// `T` is the whole result of one run (a list of rows, a value, a map). Created and used on one
// thread, normally the UI thread; the query itself runs on the database's thread, so it must not
// touch anything but the connection it is given and what it captured by value.
template <class T> class LiveQuery final : public LiveQueryHandle {
public:
    using Query = std::function<T(Connection&)>;

    LiveQuery(Database& database, QSet<QString> tables, Query query, QObject* parent = nullptr)
        : LiveQueryHandle(database, std::move(tables), parent)
        , m_query(std::make_shared<const Query>(std::move(query)))
    {
    }

    bool hasResult() const override { return m_result.has_value(); }
    // The newest result; only when hasResult().
    const T& result() const { return *m_result; }

    // Calls `onResult` with the current result (when there is one) and then with every newer
    // one, until the query closes or `context` (which lives in the query's thread) is
    // destroyed. Starts the query. `onError`, when given, receives the Russian text of each
    // failed run. A result may reach a new subscriber twice, never an older one after a newer.
    QMetaObject::Connection subscribe(QObject* context, std::function<void(const T&)> onResult,
        std::function<void(const QString&)> onError = {})
    {
        if (onError)
            QObject::connect(this, &LiveQueryHandle::failed, context, std::move(onError));
        auto deliver = std::make_shared<std::function<void(const T&)>>(std::move(onResult));
        if (hasResult()) {
            // Queued like every later result; it reads the result when it runs, so it is never
            // older than one delivered before it.
            QMetaObject::invokeMethod(
                context,
                [self = QPointer<LiveQuery>(this), deliver] {
                    if (self && self->hasResult() && !self->isClosed())
                        (*deliver)(self->result());
                },
                Qt::QueuedConnection);
        }
        return QObject::connect(this, &LiveQueryHandle::resultChanged, context,
            [this, deliver] { (*deliver)(result()); });
    }

protected:
    void launch(quint64 run) override
    {
        auto* watcher = new QFutureWatcher<T>(this);
        QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run] {
            watcher->deleteLater();
            if (!acceptsRun(run))
                return;
            std::optional<T> value;
            try {
                value.emplace(watcher->future().takeResult());
            } catch (...) {
                failRun(run, failureMessage(std::current_exception()));
                return;
            }
            bool changed = true;
            if constexpr (std::equality_comparable<T>)
                changed = !m_result || !(*m_result == *value);
            if (changed)
                m_result = std::move(value);
            finishRun(run, changed);
        });
        watcher->setFuture(database()->run(
            [query = m_query](Connection& connection) { return (*query)(connection); }));
    }

private:
    std::shared_ptr<const Query> m_query;
    std::optional<T> m_result;
};

} // namespace korvane
