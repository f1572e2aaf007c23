#pragma once

// The mirror service's wiring: the configuration from the settings, the REST client, the
// realtime feed with its initial loads, and the fetch of one node's details. Turning the mirror
// on or off, changing its address or switching to another radio's node database replaces the
// feed (and with the configuration the client) as a whole.

#include "app/async_value.h"
#include "app/provider.h"
#include "app/provider_family.h"
#include "mirror/mirror_config.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>

namespace korvane {

class Journal;
class MirrorApi;
class MirrorRealtime;

// "mirror.enabled" and "mirror.address" as one value; loading until the settings were read,
// and changed only when one of the two settings does (other settings leave it alone). Settings
// live in the application database, which every node database forwards to, so a node database
// switch does not reload it.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<MirrorConfig>> mirrorConfigProvider;
// True while the mirror is enabled with a usable address; false until the settings were read.
// Decides whether the lists show rows known only from the mirror.
extern KORVANE_APP_EXPORT const Provider<bool> mirrorActiveProvider;
// The REST client on the configured base address, or null while the mirror is off or its
// address unusable. Its HTTP client is closed when it is replaced.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<MirrorApi>> mirrorApiProvider;
// The started realtime feed writing into the node database in use, or null while the mirror is
// inactive; a change notifier (every state change of the feed). Each build first loads the
// mirror's nodes and jamming zones again. What a load brings after its feed was disposed is
// dropped, so nothing lands in the database of the radio used before.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<MirrorRealtime>> mirrorRealtimeProvider;
// Fetches one node from the mirror, once per node number and client, and writes it into the
// node database in use: true when it was written. Failures are silent (false); an answer that
// arrives after a node database switch is dropped.
extern KORVANE_APP_EXPORT const ProviderFamily<quint32, AsyncValue<bool>> mirrorNodeDetailProvider;

// The journal file's copy of a line of the mirror's feed: the feed's address and its host are
// replaced by "…", since socket errors name the host they could not reach.
KORVANE_APP_EXPORT QString mirrorFeedFileText(const QString& text, const QUrl& feed);

// Adds a mirror line to the journal: the text, or the text, ": " and the error's message (the
// reason, such as "нет связи с сервером: сервер отклонил соединение"). The file's copy is the
// same line with each of `addresses` (the mirror's API and feed) and its host replaced by "…",
// so that the file keeps the reason but not where the mirror is.
KORVANE_APP_EXPORT void journalMirror(Journal& journal, const QString& text,
    const std::exception_ptr& error = {}, const QList<QUrl>& addresses = {});

} // namespace korvane
