#include "app/mirror_providers.h"

#include "app/app_setting_keys.h"
#include "app/async_provider_values.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "core/common/local_time.h"
#include "core/proto/mesh.h"
#include "core/radio/journal.h"
#include "data/database/app_database.h"
#include "data/mesh/jammer_zones.h"
#include "mirror/mirror_api.h"
#include "mirror/mirror_event.h"
#include "mirror/mirror_ingest.h"
#include "mirror/mirror_realtime.h"

#include <QCoroFuture>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Cleared when the feed that started a load is disposed: a late answer then writes nothing.
    using Alive = std::shared_ptr<bool>;

    using MirrorLog = std::function<void(const QString&, const std::exception_ptr&)>;

    // `db` is the ingest's database, held until the load ends.
    QCoro::Task<void> loadNodes(std::shared_ptr<MirrorApi> api,
        std::shared_ptr<MirrorIngest> ingest, std::shared_ptr<AppDatabase> db, Alive alive,
        MirrorLog log)
    {
        Q_UNUSED(db);
        std::exception_ptr failure;
        try {
            QCoro::Task<QList<MirrorNode>> fetching = api->nodes();
            QList<MirrorNode> nodes = co_await std::move(fetching);
            if (!*alive)
                co_return;
            QCoro::Task<void> writing = ingest->nodes(std::move(nodes));
            co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
        }
        // A request cut short by the disposal is no failure worth a line.
        if (failure && *alive)
            log(u"Зеркало: ноды не загружены"_s, failure);
    }

    QCoro::Task<void> loadJammerZones(QPointer<ProviderContainer> container,
        std::shared_ptr<MirrorApi> api, Alive alive, MirrorLog log)
    {
        std::exception_ptr failure;
        try {
            QCoro::Task<std::optional<JammerZones>> fetching = api->jammerZones();
            const std::optional<JammerZones> zones = co_await std::move(fetching);
            if (!*alive || !container || container->isDisposed())
                co_return;
            // An answer that is not a zone set leaves the stored zones as they are.
            if (!zones)
                co_return;
            // Whatever node database is current: settings live in the application database.
            QFuture<qint64> storing
                = container->read(databaseProvider)
                      ->setSetting(AppSettingKeys::mirrorJammerZones(), zones->encode());
            co_await std::move(storing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && *alive)
            log(u"Зеркало: зоны глушилок не загружены"_s, failure);
    }

    QCoro::Task<void> handleEvent(std::shared_ptr<MirrorIngest> ingest, MirrorEvent event)
    {
        if (const auto* init = event.as<MirrorInit>()) {
            QCoro::Task<void> writing = ingest->messages(init->messages);
            co_await std::move(writing);
        } else if (const auto* fresh = event.as<MirrorNewMessage>()) {
            QCoro::Task<void> writing = ingest->messages({ fresh->message }, true);
            co_await std::move(writing);
        } else if (const auto* relay = event.as<MirrorRelayUpdate>()) {
            QCoro::Task<void> writing = ingest->relay(relay->messageId, relay->relay);
            co_await std::move(writing);
        } else if (const auto* update = event.as<MirrorNodeUpdate>()) {
            QCoro::Task<void> writing = ingest->nodes({ update->node });
            co_await std::move(writing);
        }
    }

    QCoro::Task<bool> fetchNode(QPointer<ProviderContainer> container,
        std::shared_ptr<MirrorApi> api, std::shared_ptr<AppDatabase> db, quint32 nodeNum,
        Alive alive)
    {
        try {
            QCoro::Task<std::optional<MirrorNode>> fetching
                = api->node(proto::nodeIdString(nodeNum));
            const std::optional<MirrorNode> node = co_await std::move(fetching);
            // The answer belongs to the database it was asked for; after a switch it is dropped.
            if (!node || !*alive || !container || container->isDisposed()
                || container->read(databaseProvider) != db)
                co_return false;
            MirrorIngest ingest(*db);
            QCoro::Task<void> writing = ingest.nodes({ *node });
            co_await std::move(writing);
            co_return true;
        } catch (...) {
            // A node page the mirror cannot give is simply not shown.
        }
        co_return false;
    }

} // namespace

const Provider<AsyncValue<MirrorConfig>> mirrorConfigProvider(
    "mirrorConfig", [](ProviderRef<AsyncValue<MirrorConfig>>& ref) {
        const std::shared_ptr<AppDatabase> app = ref.watch(appDatabaseProvider);
        return liveValue(ref, app->watchSettings(), [](const QMap<QString, QString>& settings) {
            return MirrorConfig::fromSettings(settings);
        });
    });

const Provider<bool> mirrorActiveProvider("mirrorActive", [](ProviderRef<bool>& ref) {
    const AsyncValue<MirrorConfig>& config = ref.watch(mirrorConfigProvider);
    return config.hasValue() && config.value().active();
});

const Provider<std::shared_ptr<MirrorApi>> mirrorApiProvider(
    "mirrorApi", [](ProviderRef<std::shared_ptr<MirrorApi>>& ref) -> std::shared_ptr<MirrorApi> {
        const MirrorConfig config = ref.watch(mirrorConfigProvider).valueOr(MirrorConfig());
        const std::optional<QUrl> base = config.baseUrl();
        if (!config.enabled || !base)
            return nullptr;
        auto api = std::make_shared<MirrorApi>(*base, *ref.read(timeSourceProvider));
        ref.onDispose([api] { api->close(); });
        return api;
    });

const Provider<std::shared_ptr<MirrorRealtime>> mirrorRealtimeProvider("mirrorRealtime",
    [](ProviderRef<std::shared_ptr<MirrorRealtime>>& ref) -> std::shared_ptr<MirrorRealtime> {
        const MirrorConfig config = ref.watch(mirrorConfigProvider).valueOr(MirrorConfig());
        const std::shared_ptr<MirrorApi> api = ref.watch(mirrorApiProvider);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const std::optional<QUrl> feedUrl = config.webSocketUrl();
        if (!config.active() || !feedUrl || !api)
            return nullptr;

        const std::shared_ptr<Journal> journal = ref.read(journalProvider);
        const QList<QUrl> addresses { api->baseUrl(), *feedUrl };
        const MirrorLog log
            = [journal, addresses](const QString& text, const std::exception_ptr& error) {
                  journalMirror(*journal, text, error, addresses);
              };
        const Alive alive = std::make_shared<bool>(true);
        ref.onDispose([alive] { *alive = false; });

        // The relay record starts empty with every feed. The ingest keeps the database object
        // alive; a replaced one stays open long enough for the work already started.
        auto ingest = std::make_shared<MirrorIngest>(*db);
        loadNodes(api, ingest, db, alive, log);
        loadJammerZones(&ref.container(), api, alive, log);

        const MirrorRealtime::EventHandler onEvent = [ingest, db](MirrorEvent event) {
            // `db` rides along: the ingest only refers to it.
            (void)db;
            return handleEvent(ingest, std::move(event));
        };
        const MirrorRealtime::JournalCallback onJournal
            = [journal, feed = *feedUrl](const QString& text) {
                  journal->add(JournalKind::app, text, mirrorFeedFileText(text, feed));
              };
        // Deleted later: the disposal may come from inside one of the feed's own signals.
        std::shared_ptr<MirrorRealtime> feed(
            new MirrorRealtime(*feedUrl, onEvent, onJournal, *ref.read(timeSourceProvider)),
            [](MirrorRealtime* raw) { raw->deleteLater(); });
        ref.notifyOn(feed.get(), &MirrorRealtime::changed);
        ref.onDispose([feed] { feed->dispose(); });
        feed->start();
        return feed;
    });

const ProviderFamily<quint32, AsyncValue<bool>> mirrorNodeDetailProvider(
    "mirrorNodeDetail", [](ProviderRef<AsyncValue<bool>>& ref, const quint32& nodeNum) {
        const std::shared_ptr<MirrorApi> api = ref.watch(mirrorApiProvider);
        if (!api)
            return AsyncValue<bool>::data(false);
        const std::shared_ptr<AppDatabase> db = ref.read(databaseProvider);
        const Alive alive = std::make_shared<bool>(true);
        ref.onDispose([alive] { *alive = false; });
        return taskValue(ref, fetchNode(&ref.container(), api, db, nodeNum, alive));
    });

QString mirrorFeedFileText(const QString& text, const QUrl& feed)
{
    QString hidden = text;
    for (const QString& part :
        { feed.toString(), feed.toString(QUrl::RemoveScheme), feed.host() }) {
        if (part.size() > 2)
            hidden.replace(part, u"…"_s, Qt::CaseInsensitive);
    }
    return hidden;
}

void journalMirror(Journal& journal, const QString& text, const std::exception_ptr& error,
    const QList<QUrl>& addresses)
{
    if (!error) {
        journal.add(JournalKind::app, text);
        return;
    }
    const QString line = text + u": "_s + errorMessage(error);
    QString fileLine = line;
    for (const QUrl& address : addresses)
        fileLine = mirrorFeedFileText(fileLine, address);
    journal.add(JournalKind::app, line, fileLine);
}

} // namespace korvane
