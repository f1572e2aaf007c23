#pragma once

#include "data/mesh/jammer_zones.h"
#include "korvane_app_export.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/mesh.pb.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <vector>

namespace korvane {

class AppDatabase;
class LocalTime;
class SecureStore;

// Writes what FromRadio messages tell into the active node database: node rows and their keys,
// received texts, positions and the last good radio point, telemetry samples, routing outcomes of
// outgoing messages, traceroute answers, neighbour lists, channels, the configuration cache (the
// security section without its private key, which goes to the secure store) and the my-node row.
//
// One router serves one batch of messages and keeps nothing afterwards; the caller hands over
// batches strictly one at a time and awaits each. Runs on the UI thread. The messages of a batch
// are written by one job in one transaction on the database's thread, each in a savepoint of its
// own, so live queries hear of the batch once; the jamming zones of the application database are
// read once before it. A security section (its key goes to the secure store first) and the admin
// answers of the own radio are written between jobs, in their place in the order. A step that
// fails ends its message, and the writes of the steps before it stay, as do the other messages
// of the batch; a neighbour list is replaced as a whole or not at all.
class KORVANE_APP_EXPORT PacketRouter {
public:
    // What to do with a public key heard for a node.
    enum class KeyUpdate {
        store, // take it as the node's key (and forget a pending new key)
        mismatch, // keep the stored key; remember the heard one as a new key to warn about
        ignore,
        match, // the stored key again
    };

    // `db`, `secureStore` and `localTime` must outlive the router. The current time comes from
    // the database's clock.
    PacketRouter(AppDatabase& db, SecureStore& secureStore, LocalTime& localTime);
    PacketRouter(AppDatabase& db, SecureStore& secureStore);

    // What became of each message of a batch, in order: null when written, else its failure.
    using Outcomes = std::vector<std::exception_ptr>;

    // Writes the effects of `messages` in their order (see the class comment).
    QCoro::Task<Outcomes> handleAll(std::vector<meshtastic::FromRadio> messages);
    // Writes one message's effects. Fails with the first failing write, an undecodable payload
    // or a secure-store failure; what was written before stays.
    QCoro::Task<void> handle(meshtastic::FromRadio message);

    // The key rule: `stored` is the node's key (none or empty when it has none), `heard` the key
    // just heard. The own node takes only a 32-byte key and never reports a mismatch.
    static KeyUpdate keyUpdate(
        const std::optional<QByteArray>& stored, QByteArrayView heard, bool isOwnNode);

    // The configuration cache key of a section: "config." or "module." and the section's name,
    // "notSet" when none is set.
    static QString configKey(const meshtastic::Config& config);
    static QString moduleConfigKey(const meshtastic::ModuleConfig& moduleConfig);

private:
    QCoro::Task<void> _onAdmin(meshtastic::AdminMessage admin);
    QCoro::Task<void> _saveConfig(QString key, QByteArray data);
    QCoro::Task<void> _saveSection(meshtastic::Config config);
    // The zones of the setting "mirror.jammerZones" (kept in the application database).
    QCoro::Task<JammerZones> jammerZones();

    AppDatabase& m_db;
    SecureStore& m_secureStore;
    LocalTime& m_localTime;
};

} // namespace korvane
