#pragma once

// The providers everything else stands on: what the container is built with (folders, clock,
// the host's services, the handling of received messages), the journal, the databases, the one
// radio session with the ordered handling of what it receives, and the connection helpers.
//
// Add a provider of your own in the header and source of its subject, beside these:
//
//     // header
//     extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<MessageSender>>
//     messageSenderProvider;
//     // source
//     const Provider<std::shared_ptr<MessageSender>> messageSenderProvider("messageSender",
//         [](ProviderRef<std::shared_ptr<MessageSender>>& ref) {
//             const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider); // rebuilt on a
//             switch const std::shared_ptr<RadioSession> radio = ref.read(radioProvider); auto
//             sender = std::make_shared<MessageSender>(*db, *radio); ref.onDispose([sender] {
//             sender->dispose(); }); return sender;
//         });

#include "app/app_paths.h"
#include "app/async_value.h"
#include "app/provider.h"
#include "core/async/clock.h"
#include "core/radio/endpoint.h"
#include "core/radio/radio_target.h"

#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

class AppDatabase;
class Journal;
class JournalFile;
class NodeDbCloser;
class NodeDbUse;
class PlatformServices;
class ProviderContainer;
class RadioSession;
class RecentConnection;

// Writes what received messages tell into a node database, in their order; the radio loop's last
// step. It reports what became of each message, in order: null when written, else its failure.
using PacketHandler = std::function<QCoro::Task<std::vector<std::exception_ptr>>(
    std::shared_ptr<AppDatabase>, std::vector<meshtastic::FromRadio>)>;

// --- what the container is built with (override these before first use)

// The folders of the databases and the journal; the standard ones unless overridden.
extern KORVANE_APP_EXPORT const Provider<AppPaths> appPathsProvider;
// The clock of every timer and time stamp; the system clock unless overridden.
extern KORVANE_APP_EXPORT const Provider<Clock*> timeSourceProvider;
// The host's native services; null until the entry point hands them in.
extern KORVANE_APP_EXPORT const Provider<PlatformServices*> platformServicesProvider;
// How received messages are written into the node database in use: a new PacketRouter over it
// and the host's secure store for each batch.
extern KORVANE_APP_EXPORT const Provider<PacketHandler> packetHandlerProvider;

// --- journal

// The journal's file writer, in the journal folder.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<JournalFile>> journalFileProvider;
// The one journal of the run, writing to the file above; a change notifier (every new line).
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<Journal>> journalProvider;

// --- databases

// The application database "meshtastic"; closed when disposed.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider;
// The node number whose database is in use; 0 (the database used without a radio) at first.
extern KORVANE_APP_EXPORT const Provider<quint32> activeNodeDbProvider;
// Holds replaced node databases open for their last work.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<NodeDbCloser>> nodeDbCloserProvider;
// The node databases with a connection (in use, closing, being opened), whose files deletes and
// imports leave alone; an import over a closing one has the closer close it early first.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<NodeDbUse>> nodeDbUseProvider;
// The node database in use: rebuilt when the active number changes; the instance it replaces
// is closed NodeDbCloser::closeDelay later. Its number is held in use until that close is done.
// Settings and recent connections go through it to the application database.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<AppDatabase>> databaseProvider;

// --- radio

// The one radio session of the run, with the ordered handling of what it receives and the
// record of each connection that becomes ready; a change notifier (every session change).
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<RadioSession>> radioProvider;
// True exactly while the session is ready; changes only when that does.
extern KORVANE_APP_EXPORT const Provider<bool> canSendProvider;
// The local time, every 10 seconds, the first 10 seconds after the first watcher; disposed
// when nothing watches it.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QDateTime>> clockProvider;
// The automatic connection at start, run once: true when a connection was attempted, false
// when it was not wanted or nothing was there to connect to; an unknown stored kind is the
// error.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<bool>> startupConnectProvider;
// The setting "connection.autoConnect": true unless it is exactly "false" (and while unread).
extern KORVANE_APP_EXPORT const Provider<bool> autoConnectProvider;
// The last used connections, newest first (AppDatabase::defaultRecentLimit of them).
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QList<RecentConnection>>>
    recentConnectionsProvider;

// --- operations

// "connection.autoConnect" and "connection.autoReconnect".
KORVANE_APP_EXPORT QString autoConnectKey();
KORVANE_APP_EXPORT QString autoReconnectKey();

// Chooses the node database to start with, after splitting the single database of earlier
// versions once; on a failure journals "Базы нод: " and the reason and uses node 0. Never fails.
KORVANE_APP_EXPORT QCoro::Task<void> prepareNodeDb(ProviderContainer& container);
// Makes `nodeNum` the node database in use: first in "db.nodes" (at most five kept), a journal
// line and the switch when it is another node, then the files of the nodes that fell off the
// list are deleted; the one in use and those still closing are never deleted. The number is
// held in use from the start, so that no delete or import touches its files meanwhile.
KORVANE_APP_EXPORT QCoro::Task<void> switchNodeDb(ProviderContainer& container, quint32 nodeNum);
// Turns the session's automatic reconnect on or off now and stores the choice without waiting.
KORVANE_APP_EXPORT void setAutoReconnect(ProviderContainer& container, bool on);
// What the session connects to for `endpoint`: its timers on the container's clock and, for a
// serial port, the links of the host's serial service when one is registered.
KORVANE_APP_EXPORT RadioTarget targetOf(ProviderContainer& container, const Endpoint& endpoint);
// The endpoint of a remembered connection; Error when its kind is none of "ble", "tcp", "serial".
KORVANE_APP_EXPORT Endpoint endpointOf(const RecentConnection& connection);

} // namespace korvane
