#pragma once

// One run of the application as a new user meets it: AppInstance over a fresh data folder, its
// view attached to an engine (so every service of the run is up), with the keychain in memory,
// and the view models of some screens alive.

#include "app/app_instance.h"
#include "app/app_paths.h"
#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "bench_memory_keys.h"
#include "bench_radio_thread.h"
#include "bench_wait.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "features/chat/chat_list_model.h"

#include <QQmlEngine>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace korvane::bench {

// The screens whose view models a run keeps alive.
struct OpenViews {
    // The chat list page's model.
    bool chatList = false;
    // What the node list and the map read: the filtered nodes and the map points.
    bool nodeLists = false;
};

struct AppRun {
    QTemporaryDir dir;
    PlatformServices services;
    std::unique_ptr<AppInstance> instance;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<ChatListModel> chatList;
    std::vector<ProviderSubscription> nodeViews;

    // `prepare`, when given, fills the data folder before the application starts.
    explicit AppRun(OpenViews views, const std::function<void(const QString&)>& prepare = {})
    {
        if (prepare)
            prepare(dir.path());
        services.registerSecureStore(std::make_unique<MemoryKeys>());
        instance = std::make_unique<AppInstance>(&services, AppPaths::under(dir.path()));
        instance->start();
        engine = std::make_unique<QQmlEngine>();
        instance->attachTo(*engine);
        if (views.chatList)
            chatList = std::make_unique<ChatListModel>(instance->container());
        if (views.nodeLists) {
            nodeViews.push_back(instance->container().listen(
                filteredNodesProvider, [](const AsyncValue<QList<Node>>&) {}));
            nodeViews.push_back(
                instance->container().listen(mapPointsProvider, [](const QList<MapPoint>&) {}));
        }
    }
    // As the host ends a run: the views, then the engine, then the run.
    ~AppRun()
    {
        nodeViews.clear();
        chatList.reset();
        engine.reset();
        instance.reset();
    }
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    ProviderContainer& container() { return instance->container(); }
    std::shared_ptr<RadioSession> session() { return container().read(radioProvider); }
    RadioHandler& handler() { return *RadioHandler::of(*session()); }
    // Every message received so far has been handled.
    bool settled()
    {
        const std::shared_ptr<RadioSession> link = session();
        RadioHandler& h = handler();
        return !h.isBusy() && h.waiting() == 0 && h.handled() >= link->packetsReceived();
    }
    // The rows of `table` in the node database in use.
    qint64 rows(const QString& table)
    {
        const std::shared_ptr<AppDatabase> db = container().read(databaseProvider);
        return awaitFuture(db->database().run([table](Connection& connection) {
            return connection.selectValue(QStringLiteral("SELECT count(*) FROM ") + table)
                ->integer();
        }));
    }
    void connect(RadioThread& radio) { session()->connect(radio.target()); }
};

} // namespace korvane::bench
