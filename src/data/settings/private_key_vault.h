#pragma once

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QString>

#include <QCoroTask>

#include <memory>

template <class T> class QPromise;

namespace korvane {

class SecureStore;

// Keeps the own node's private key out of the configuration cache: the key of a security section
// goes to the secure store under an entry of the own node number, and the cache holds the section
// without it. Used on the UI thread, where the secure store runs. A vault holds no state of its
// own; the turns of each entry live with the secure store, so that every vault over one store
// takes them in one line.
class KORVANE_APP_EXPORT PrivateKeyVault {
public:
    // Exclusive use of one node's key entry and of the cached security section that goes with
    // it, until destroyed. Every writer of either (a section the radio sends, one the user saves,
    // the move of a key out of an old cache row) holds a turn from before its keychain write
    // until its row is stored: writes land in the order the turns were taken, and a writer that
    // decides from the row reads it in its turn, so an older key never lands after a newer one.
    class KORVANE_APP_EXPORT Turn {
    public:
        explicit Turn(std::shared_ptr<QPromise<void>> done);
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

    private:
        std::shared_ptr<QPromise<void>> m_done;
    };

    // `store` must outlive the vault.
    explicit PrivateKeyVault(SecureStore& store);

    // The entry of a node's private key: "nodeKey." and the node number in decimal. It can never
    // be mistaken for a key backup ("keyBackup." and the node number).
    static QString entryName(quint32 ownNodeNum);

    // The configuration as the cache may hold it. A security section's private key is written to
    // the own node's entry (an empty key deletes the entry) and the section comes back with the key
    // emptied and every other field as it was; other sections come back unchanged. When the secure
    // store fails, raises Error with a Russian text and deletes nothing; the caller then leaves the
    // cache as it is.
    QCoro::Task<meshtastic::Config> protect(quint32 ownNodeNum, meshtastic::Config config);

    // The turn of the own node's entry, once the turns taken before it have ended.
    QCoro::Task<Turn> turn(quint32 ownNodeNum);

    // The configuration as a reader needs it: a security section read from the cache gets the
    // private key of the own node's entry back (it stays empty when there is no entry). A section
    // that still carries a key (a row cached before keys moved out) comes back as it is. When the
    // secure store fails, raises Error with a Russian text: an unreadable store is never taken
    // for "no key", which would let the next save clear the radio's key.
    QCoro::Task<meshtastic::Config> restore(quint32 ownNodeNum, meshtastic::Config cached);

private:
    SecureStore& m_store;
};

} // namespace korvane
