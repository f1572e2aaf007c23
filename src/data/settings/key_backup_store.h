#pragma once

#include "core/async/clock.h"
#include "data/settings/key_backup.h"
#include "korvane_app_export.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class SecureStore;

// The key backups kept in the secure store: one entry per node, "keyBackup." and the node number,
// holding the backup's JSON record; saving for a node replaces its entry. The keychain cannot
// list its entries, so the store keeps its own index, the entry "keyBackups" (a JSON list of the
// node numbers saved), written before a backup is saved and after one is deleted: an interrupted
// operation can leave a number without a backup, which reading skips, but never a backup that the
// index does not name.
//
// UI thread. Operations run one at a time in the order they were called, so two saves never
// write the index over each other. A secure-store failure (no keychain, locked, refused) reaches
// the caller unchanged and is never taken for a missing entry.
class KORVANE_APP_EXPORT KeyBackupStore {
public:
    // `store` may be null (no keychain on this platform); then every operation fails with
    // SecureStoreError. The time of a backup is `clock`'s now.
    explicit KeyBackupStore(SecureStore* store, Clock& clock = Clock::system());
    ~KeyBackupStore();
    KeyBackupStore(const KeyBackupStore&) = delete;
    KeyBackupStore& operator=(const KeyBackupStore&) = delete;

    // "keyBackup." and the node number in decimal.
    static QString entryName(quint32 num);
    // "keyBackups".
    static QString indexName();

    // A new backup of `privateKey` (Base64 of 32 bytes) for node `num`, written over the node's
    // previous one; none, and nothing written, for a text that is not a key.
    QCoro::Task<std::optional<KeyBackup>> save(
        quint32 num, QString privateKey, std::optional<QString> name);
    // Every readable backup, newest first. Numbers of the index without an entry and entries that
    // are not a backup record are skipped.
    QCoro::Task<QList<KeyBackup>> all();
    // Deletes the node's backup; deleting one that is not there succeeds.
    QCoro::Task<void> remove(quint32 num);

private:
    class Turns;

    SecureStore& store() const;
    QCoro::Task<QList<quint32>> readIndex() const;
    QCoro::Task<void> writeIndex(QList<quint32> nums) const;

    QPointer<SecureStore> m_store;
    bool m_hadStore;
    Clock& m_clock;
    std::shared_ptr<Turns> m_turns;
};

} // namespace korvane
