/*
 * Builds the values the rest of the application stands on and keeps received messages, node
 * databases and the radio session in step. The session's handler passes received messages to
 * handleFromRadio, which switches the node database at each MyNodeInfo and writes the messages
 * through the packet handler. A switch sets activeNodeDbProvider; databaseProvider watches that
 * number, so it is rebuilt and hands the replaced instance to the closer. Coroutines here keep a
 * guarded pointer to the container and test it again after a wait before using it, because it can
 * be disposed meanwhile. prepareNodeDb sets the starting number in the same way.
 */
#include "app/core_providers.h"

#include "app/app_setting_keys.h"
#include "app/async_provider_values.h"
#include "app/node_db_closer.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/settings_access.h"
#include "core/async/when_finished.h"
#include "core/common/error.h"
#include "core/common/local_time.h"
#include "core/diagnostics/journal_file.h"
#include "core/proto/mesh.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "core/transport/serial_transport.h"
#include "data/database/app_database.h"
#include "data/mesh/packet_router.h"
#include "data/nodedb/node_db_use.h"
#include "data/nodedb/node_dbs.h"
#include "data/settings/secure_store.h"

#include <QFuture>
#include <QPointer>

#include <QCoroFuture>

#include <iterator>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {

namespace {

    constexpr std::chrono::seconds clockTick { 10 };

    // A new router for every batch; it only holds the database and the key store.
    QCoro::Task<std::vector<std::exception_ptr>> routeMessages(QPointer<SecureStore> secureStore,
        std::shared_ptr<AppDatabase> db, std::vector<meshtastic::FromRadio> messages)
    {
        // The store is null when the host gave no services, or when it went away before this batch
        // ran. Throwing fails the batch as a whole, and handleFromRadio then puts this one error
        // against each of its messages.
        if (!secureStore)
            throw Error(u"хранилище ключей недоступно, сообщение от ноды не записано"_s);
        // The router and `db` live in this coroutine's frame, so both last until handleAll has
        // finished.
        PacketRouter router(*db, *secureStore);
        QCoro::Task<PacketRouter::Outcomes> routing = router.handleAll(std::move(messages));
        PacketRouter::Outcomes outcomes = co_await std::move(routing);
        co_return outcomes;
    }

    // Received messages in their order: a MyNodeInfo first moves to that node's database; the
    // messages up to the next one are then written into the database in use at that moment, as
    // one batch.
    QCoro::Task<RadioHandler::Outcomes> handleFromRadio(
        QPointer<ProviderContainer> container, std::vector<meshtastic::FromRadio> messages)
    {
        // One slot for each message, in input order; a slot stays null unless a failure is put
        // into it.
        RadioHandler::Outcomes outcomes(messages.size());
        std::size_t next = 0;
        while (next < messages.size()) {
            if (!container || container->isDisposed())
                co_return outcomes;
            // The batch is [next, end). The search starts one past `next`, so a MyNodeInfo heads
            // its own batch and a later one ends it. With messages A, M1, B, C, M2, D the batches
            // are [0, 1), [1, 4) and [4, 6).
            std::size_t end = next + 1;
            while (end < messages.size() && !messages[end].has_my_info())
                ++end;
            if (messages[next].has_my_info()) {
                // Carried out of the handler as a pointer, so that the container can be tested
                // before the failure is looked at.
                std::exception_ptr failure;
                try {
                    QCoro::Task<void> switching
                        = switchNodeDb(*container, messages[next].my_info().my_node_num());
                    co_await std::move(switching);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!container || container->isDisposed())
                    co_return outcomes;
                // Without the switch the record is not written anywhere; what follows it goes
                // to the database in use, as it would have on its own.
                if (failure) {
                    // The failure belongs to the MyNodeInfo alone, so `next` steps past it and the
                    // rest of the range is still written. If it was the only message, `next`
                    // equals `end`: there is no batch, and the loop goes on with the following
                    // message.
                    outcomes[next++] = failure;
                    if (next == end)
                        continue;
                }
            }
            // Read after a possible switch, so the batch goes to the database just chosen. The
            // shared pointer keeps this instance alive should another switch replace it during the
            // write.
            const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
            const PacketHandler handle = container->read(packetHandlerProvider);
            // Moved rather than copied. The moved-from messages are not looked at again, since
            // `next` jumps to `end` below.
            std::vector<meshtastic::FromRadio> batch(
                std::make_move_iterator(messages.begin() + std::ptrdiff_t(next)),
                std::make_move_iterator(messages.begin() + std::ptrdiff_t(end)));
            std::vector<std::exception_ptr> written;
            std::exception_ptr failure;
            // An exception here means the handler failed as a whole. It is kept for the messages
            // of this batch, and the batches after it still run.
            try {
                QCoro::Task<std::vector<std::exception_ptr>> writing = handle(db, std::move(batch));
                written = co_await std::move(writing);
            } catch (...) {
                failure = std::current_exception();
            }
            for (std::size_t i = next; i < end; ++i) {
                const std::size_t at = i - next;
                // A failure of the whole batch fills each of its slots. Otherwise the handler's
                // list is counted from the batch's start: in the batch [1, 4), message 3 takes
                // written[2]. A list that is too short leaves the remaining slots null.
                outcomes[i] = failure ? failure : (at < written.size() ? written[at] : nullptr);
            }
            next = end;
        }
        co_return outcomes;
    }

    // A failed background write goes to the journal; the caller does not wait for it.
    template <class T>
    void journalFailure(QFuture<T> future, const std::shared_ptr<Journal>& journal, QString prefix)
    {
        Journal* raw = journal.get();
        whenFinished(future, raw, [raw, prefix = std::move(prefix)](QFuture<T> finished) {
            try {
                // The future has already finished, so this does not block; it is called because it
                // rethrows the exception the write ended with.
                finished.waitForFinished();
            } catch (...) {
                raw->add(JournalKind::error, prefix + errorMessage(std::current_exception()));
            }
        });
    }

    // Looks at the setting, the newest remembered connection and the session's state in turn, and
    // returns false at the first that rules a connection out. Errors from the reads, from an
    // unknown kind or from the connection itself leave as exceptions.
    QCoro::Task<bool> startupConnect(QPointer<ProviderContainer> container)
    {
        if (!container || container->isDisposed())
            co_return false;
        // The session and the journal are taken here, before the first wait, so the steps after it
        // do not have to ask a container that may be gone.
        std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
        const std::shared_ptr<RadioSession> session = container->read(radioProvider);
        const std::shared_ptr<Journal> journal = container->read(journalProvider);

        QFuture<std::optional<QString>> readingSetting = db->getSetting(autoConnectKey());
        const std::optional<QString> wanted = co_await std::move(readingSetting);
        // Just the exact text "false" turns this off; a setting that was never stored compares
        // unequal and counts as on.
        if (wanted == u"false"_s)
            co_return false;
        QFuture<QList<RecentConnection>> readingRecent = db->recent(1);
        const QList<RecentConnection> recent = co_await std::move(readingRecent);
        // A switch may replace it while the connection is made.
        db.reset();
        // The container is tested again because targetOf below needs it.
        if (recent.isEmpty() || !container || container->isDisposed())
            co_return false;

        // Filled inside the try and used after it, hence the optional.
        std::optional<Endpoint> endpoint;
        try {
            endpoint = endpointOf(recent.first());
        } catch (const Error& error) {
            journal->add(JournalKind::error, u"Автоподключение: "_s + error.message());
            // The journal line is for the user; the rethrow makes the provider's value an error
            // instead of a plain false.
            throw;
        }
        // A connection may have been started elsewhere while the two reads were waiting; that one
        // is left alone.
        if (session->state() != RadioState::idle)
            co_return false;
        journal->add(JournalKind::app, u"Автоподключение: "_s + endpoint->title());
        QCoro::Task<void> connecting = session->connect(targetOf(*container, *endpoint));
        co_await std::move(connecting);
        co_return true;
    }

} // namespace

// --- environment

const Provider<AppPaths> appPathsProvider(
    "appPaths", [](ProviderRef<AppPaths>&) { return AppPaths::standard(); });

const Provider<Clock*> timeSourceProvider(
    "timeSource", [](ProviderRef<Clock*>&) { return &Clock::system(); });

// Null stands for a host without native services, so readers test it: targetOf then uses the
// endpoint's own kind of link, and the packet handler has no key store to write with.
const Provider<PlatformServices*> platformServicesProvider("platformServices",
    [](ProviderRef<PlatformServices*>&) -> PlatformServices* { return nullptr; });

const Provider<PacketHandler> packetHandlerProvider(
    "packetHandler", [](ProviderRef<PacketHandler>& ref) -> PacketHandler {
        PlatformServices* services = ref.read(platformServicesProvider);
        // A guarded pointer, because the handler can outlive the store; routeMessages then finds
        // null and refuses the batch.
        const QPointer<SecureStore> secureStore = services ? services->secureStore() : nullptr;
        return [secureStore](
                   std::shared_ptr<AppDatabase> db, std::vector<meshtastic::FromRadio> messages) {
            return routeMessages(secureStore, std::move(db), std::move(messages));
        };
    });

// --- journal

const Provider<std::shared_ptr<JournalFile>> journalFileProvider(
    "journalFile", [](ProviderRef<std::shared_ptr<JournalFile>>& ref) {
        return std::make_shared<JournalFile>(
            ref.read(appPathsProvider).logsDir, *ref.read(timeSourceProvider));
    });

const Provider<std::shared_ptr<Journal>> journalProvider(
    "journal", [](ProviderRef<std::shared_ptr<Journal>>& ref) {
        const std::shared_ptr<JournalFile> file = ref.read(journalFileProvider);
        auto journal = std::make_shared<Journal>(*ref.read(timeSourceProvider));
        // The sink does not keep the file alive. Once the file is gone, lines still reach the
        // journal itself and are just not written out.
        journal->setFileSink([file = QPointer<JournalFile>(file.get())](const JournalLine& line) {
            if (file)
                file->add(line);
        });
        ref.notifyOn(journal.get(), &Journal::changed);
        // Others may still hold the journal after the provider is disposed; without the sink their
        // later lines no longer go to the file.
        ref.onDispose([journal] { journal->setFileSink({}); });
        return journal;
    });

// --- databases

const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider(
    "appDatabase", [](ProviderRef<std::shared_ptr<AppDatabase>>& ref) {
        std::shared_ptr<AppDatabase> db = AppDatabase::openApp(
            ref.read(appPathsProvider).dataDir, *ref.read(timeSourceProvider));
        // Closed explicitly rather than with the last reference, since others may still hold the
        // pointer at that moment.
        ref.onDispose([db] { db->close(); });
        return db;
    });

// Set by prepareNodeDb and switchNodeDb, both of which mark the number as active in NodeDbUse
// first. Setting it is what makes databaseProvider rebuild.
const Provider<quint32> activeNodeDbProvider(
    "activeNodeDb", [](ProviderRef<quint32>&) { return quint32(0); });

const Provider<std::shared_ptr<NodeDbCloser>> nodeDbCloserProvider(
    "nodeDbCloser", [](ProviderRef<std::shared_ptr<NodeDbCloser>>& ref) {
        return std::make_shared<NodeDbCloser>(*ref.read(timeSourceProvider));
    });

const Provider<std::shared_ptr<NodeDbUse>> nodeDbUseProvider(
    "nodeDbUse", [](ProviderRef<std::shared_ptr<NodeDbUse>>& ref) {
        auto use = std::make_shared<NodeDbUse>();
        // Held weakly, so the callback stored in the use table does not extend the closer's life.
        const std::weak_ptr<NodeDbCloser> closer = ref.read(nodeDbCloserProvider);
        use->setCloseEarly([closer](quint32 nodeNum) {
            if (const std::shared_ptr<NodeDbCloser> closing = closer.lock())
                return closing->closeEarly(nodeNum);
            // With the closer gone there is no close to hurry, so the caller gets a future that is
            // already finished.
            return QtFuture::makeReadyFuture();
        });
        return use;
    });

const Provider<std::shared_ptr<AppDatabase>> databaseProvider(
    "database", [](ProviderRef<std::shared_ptr<AppDatabase>>& ref) {
        // Watched, like the application database below, so a change of either rebuilds this value.
        // The closer and the use table are only read: they carry state from one node database to
        // the next.
        const quint32 nodeNum = ref.watch(activeNodeDbProvider);
        const std::shared_ptr<AppDatabase> app = ref.watch(appDatabaseProvider);
        const std::shared_ptr<NodeDbCloser> closer = ref.read(nodeDbCloserProvider);
        const std::shared_ptr<NodeDbUse> use = ref.read(nodeDbUseProvider);
        // Before the connection can open: a delete or import of this number has finished.
        NodeDbUse::Hold inUse = use->hold(nodeNum);
        std::shared_ptr<AppDatabase> db = AppDatabase::forNode(nodeNum, *app);
        // Work already started on it may still finish. Held as closing before the open hold
        // goes, so that the number is never free in between.
        ref.onDispose([closer, use, nodeNum, db, inUse]() mutable {
            // The Closing hold is made as an argument, while `inUse` still counts. Going from node
            // 0 to node 5, number 0 is therefore held twice for a moment and then by the closer
            // alone. The database pointer is moved, so this callback keeps no reference that would
            // outlast the closer's.
            closer->retire(nodeNum, std::move(db), use->hold(nodeNum, NodeDbUse::Use::Closing));
            inUse.reset();
        });
        return db;
    });

// --- radio

const Provider<std::shared_ptr<RadioSession>> radioProvider(
    "radio", [](ProviderRef<std::shared_ptr<RadioSession>>& ref) {
        const QPointer<ProviderContainer> container = &ref.container();
        const std::shared_ptr<Journal> journal = ref.read(journalProvider);
        // Read, not watched: messages from this very session cause the database switches, and a
        // watch would rebuild the session, and so drop the link, at each one.
        const std::shared_ptr<AppDatabase> db = ref.read(databaseProvider);
        auto session = std::make_shared<RadioSession>(*journal, *ref.read(timeSourceProvider));
        RadioSession* raw = session.get();

        // The provider does not wait for this read; the session can be used at once with its
        // default, and a stored "false" is applied when the answer arrives.
        whenFinished(
            db->getSetting(autoReconnectKey()), raw, [raw](QFuture<std::optional<QString>> stored) {
                try {
                    stored.waitForFinished();
                    // The count is tested first because result() needs a result to be there, which
                    // a cancelled read does not have.
                    if (stored.resultCount() > 0 && stored.result() == u"false"_s)
                        raw->setAutoReconnect(false);
                } catch (...) {
                    // Unreadable: the session's default stays.
                }
            });

        // Owned by the dispose callback below, not by the session.
        auto* handler = new RadioHandler(
            *session,
            [container](std::vector<meshtastic::FromRadio> messages) {
                return handleFromRadio(container, std::move(messages));
            },
            *journal);

        // Each time the link becomes ready the connection is remembered once.
        auto wasReady = std::make_shared<bool>(false);
        const QMetaObject::Connection readyWatch = QObject::connect(
            raw, &RadioSession::changed, raw, [container, raw, wasReady] {
                const bool ready = raw->state() == RadioState::ready;
                // `changed` is raised for other changes too, so the previous state is compared:
                // the states ready, ready, idle, ready store the connection twice, at the first
                // and at the last.
                if (ready && !*wasReady && raw->target() && container && !container->isDisposed()) {
                    const Endpoint& endpoint = raw->target()->endpoint();
                    // The database is asked for at this moment instead of using the `db` read
                    // above, which may have been replaced by a switch since the session was made.
                    journalFailure(container->read(databaseProvider)
                                       ->touchRecent(endpointKindName(endpoint.kind()),
                                           endpoint.address(), endpoint.name(), raw->myNodeNum()),
                        container->read(journalProvider), u"Подключение не запомнено: "_s);
                }
                *wasReady = ready;
            });
        ref.notifyOn(raw, &RadioSession::changed);
        ref.onDispose([session, handler, readyWatch] {
            // The order matters: first the watch goes, so that a change raised during disposal
            // records nothing; then the handler, while the session it refers to still exists; the
            // session comes last.
            QObject::disconnect(readyWatch);
            delete handler;
            session->dispose();
        });
        return session;
    });

const Provider<bool> canSendProvider("canSend", [](ProviderRef<bool>& ref) {
    const std::shared_ptr<RadioSession> session = ref.read(radioProvider);
    RadioSession* raw = session.get();
    // The session is both sender and context, so Qt drops the connection when the session is
    // destroyed and `raw` is not used after that. New values are pushed through the setter; the
    // return below gives just the starting one.
    ref.keep(QObject::connect(raw, &RadioSession::changed, raw,
        [raw, set = ref.setter()] { set(raw->state() == RadioState::ready); }));
    return raw->state() == RadioState::ready;
});

const Provider<AsyncValue<QDateTime>> clockProvider(
    "clock",
    [](ProviderRef<AsyncValue<QDateTime>>& ref) {
        Clock& clock = *ref.read(timeSourceProvider);
        // The first tick comes a full period after the start, which is why the value begins as
        // loading.
        std::shared_ptr<Timer> timer = clock.periodic(clockTick, [&clock, set = ref.setter()] {
            set(AsyncValue<QDateTime>::data(LocalTime::system().toLocal(clock.now())));
        });
        // The timer's callback uses this provider's setter, so it must not go on after the
        // provider. The capture also holds the timer until then.
        ref.onDispose([timer] { timer->cancel(); });
        return AsyncValue<QDateTime>::loading();
    },
    ProviderLifetime::autoDispose);

const Provider<AsyncValue<bool>> startupConnectProvider(
    "startupConnect", [](ProviderRef<AsyncValue<bool>>& ref) {
        return taskValue(ref, startupConnect(&ref.container()));
    });

const Provider<bool> autoConnectProvider("autoConnect", [](ProviderRef<bool>& ref) {
    return settingValue(ref, autoConnectKey(), settingOnUnlessFalse);
});

const Provider<AsyncValue<QList<RecentConnection>>> recentConnectionsProvider(
    "recentConnections", [](ProviderRef<AsyncValue<QList<RecentConnection>>>& ref) {
        // Watching the database makes a switch start a new live query on the new instance, instead
        // of staying with the one about to be closed.
        return liveValue(ref, ref.watch(databaseProvider)->watchRecent());
    });

// --- operations

QString autoConnectKey() { return AppSettingKeys::connectionAutoConnect(); }

QString autoReconnectKey() { return AppSettingKeys::connectionAutoReconnect(); }

QCoro::Task<void> prepareNodeDb(ProviderContainer& container)
{
    // `container` is a plain reference and may dangle after the wait, so from there on only the
    // guard is used.
    const QPointer<ProviderContainer> guard = &container;
    const std::shared_ptr<AppDatabase> app = container.read(appDatabaseProvider);
    const QString dir = container.read(appPathsProvider).dataDir;
    quint32 nodeNum = 0;
    std::exception_ptr failure;
    try {
        // `dir` is captured by value, so the path function does not depend on the container while
        // the split is running.
        QFuture<quint32> splitting = NodeDbs::migrateToNodeDbs(*app,
            [dir](quint32 num) { return AppDatabase::pathOf(dir, AppDatabase::nodeDbName(num)); });
        nodeNum = co_await std::move(splitting);
    } catch (...) {
        failure = std::current_exception();
        nodeNum = 0;
    }
    // This test comes before the failure is reported, because the journal too has to be read from
    // the container.
    if (!guard || guard->isDisposed())
        co_return;
    if (failure)
        guard->read(journalProvider)
            ->add(JournalKind::error, u"Базы нод: "_s + errorMessage(failure));
    // The number is marked as active before it is set, because setting it makes databaseProvider
    // open that node's files. Deletes and imports are thus already kept off them.
    guard->read(nodeDbUseProvider)->holdActive(nodeNum);
    guard->set(activeNodeDbProvider, nodeNum);
}

QCoro::Task<void> switchNodeDb(ProviderContainer& container, quint32 nodeNum)
{
    const QPointer<ProviderContainer> guard = &container;
    const std::shared_ptr<AppDatabase> app = container.read(appDatabaseProvider);
    const QString dir = container.read(appPathsProvider).dataDir;
    // The database in use (about to be replaced) and those still closing keep their files even
    // when they fall off the list.
    QSet<quint32> keepFiles = container.read(nodeDbCloserProvider)->retiringNums();
    keepFiles.insert(container.read(activeNodeDbProvider));
    const std::shared_ptr<NodeDbUse> inUse = container.read(nodeDbUseProvider);
    // Held until it is the number in use (or the switch is over).
    const NodeDbUse::Hold opening = inUse->hold(nodeNum);

    // The function may run after this coroutine has been suspended, so it carries its own copies
    // of the number and the set.
    QFuture<NodeDbs::ListChange> storing
        = NodeDbs::updateList(*app, [nodeNum, keepFiles](const QList<quint32>& list) {
              return NodeDbs::useNodeDb(list, nodeNum, keepFiles);
          });
    // If storing the list fails, the exception leaves here, before the active number is touched:
    // the old database stays in use, `opening` is released, and handleFromRadio records the
    // failure.
    const NodeDbs::ListChange change = co_await std::move(storing);
    if (!guard || guard->isDisposed())
        co_return;

    const std::shared_ptr<Journal> journal = guard->read(journalProvider);
    // From here the active mark protects the number, so it stays held after `opening` goes at the
    // end of this coroutine.
    inUse->holdActive(nodeNum);
    // The node already in use may announce itself again. The stored list is still updated then,
    // but there is no journal line and no rebuild.
    if (nodeNum != guard->read(activeNodeDbProvider)) {
        journal->add(JournalKind::app, u"База ноды "_s + proto::nodeIdString(nodeNum));
        guard->set(activeNodeDbProvider, nodeNum);
    }
    // Done after the switch, and with a try for each number: a file that cannot be deleted gives a
    // journal line, while the other deletions go on and the switch still counts as done.
    for (const quint32 evicted : change.evicted) {
        try {
            inUse->withFilesOf(evicted, [&] {
                NodeDbs::deleteDbFiles(AppDatabase::pathOf(dir, AppDatabase::nodeDbName(evicted)));
            });
        } catch (...) {
            journal->add(JournalKind::error,
                u"Удаление базы "_s + QString::number(evicted) + u": "_s
                    + errorMessage(std::current_exception()));
        }
    }
}

void setAutoReconnect(ProviderContainer& container, bool on)
{
    container.read(radioProvider)->setAutoReconnect(on);
    // radioProvider looks for exactly "false" when it builds the session, so these two texts must
    // stay in step with it.
    saveSetting(container, autoReconnectKey(), on ? u"true"_s : u"false"_s);
}

RadioTarget targetOf(ProviderContainer& container, const Endpoint& endpoint)
{
    Clock& clock = *container.read(timeSourceProvider);
    const PlatformServices* services = container.read(platformServicesProvider);
    // The host's links are used for a serial endpoint and just when the host offers a factory for
    // them. A TCP endpoint, a missing host or a missing factory gives the endpoint's ordinary
    // target.
    if (endpoint.kind() != EndpointKind::serial || !services || !services->serialLinks())
        return endpoint.toTarget(clock);
    PlatformServices::SerialLinkFactory makeLink = services->serialLinks();
    // The endpoint and the factory are captured by value because the target outlives this call;
    // each call of the function makes a new transport.
    return RadioTarget(endpoint.title(), endpoint, [endpoint, makeLink](const auto&) {
        return std::make_unique<SerialTransport>(
            SerialPortInfo { endpoint.address(), endpoint.name(), QString() }, makeLink);
    });
}

Endpoint endpointOf(const RecentConnection& connection)
{
    // The reverse of endpointKindName, which radioProvider uses when it stores a connection. A
    // text that names no kind raises an error, which startupConnect journals before passing it on.
    const std::optional<EndpointKind> kind = endpointKindFromName(connection.kind());
    if (!kind)
        throw Error(u"неизвестный вид подключения «"_s + connection.kind() + u"»"_s);
    return Endpoint(*kind, connection.address(), connection.name());
}

} // namespace korvane
