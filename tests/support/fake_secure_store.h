#pragma once

#include "data/settings/secure_store.h"
#include "data/settings/secure_store_error.h"

#include <QList>
#include <QMap>
#include <QPromise>

#include <memory>

#include <optional>

namespace korvane::test {

// A secure store in memory. Set `failWith` to make every operation fail as a real keychain
// would (and the service turn unavailable). Set `holdWrites` to park every write in
// `pendingWrites` until completeWrite() lands it: writes then complete in the order a test
// chooses, as a keychain's replies may.
class FakeSecureStore final : public SecureStore {
    Q_OBJECT

public:
    struct PendingWrite {
        QString name;
        QByteArray value;
        std::shared_ptr<QPromise<void>> done;
    };

    using SecureStore::SecureStore;
    ~FakeSecureStore() override;

    QCoro::Task<void> write(QString name, QByteArray value) override;
    QCoro::Task<std::optional<QByteArray>> read(QString name) override;
    QCoro::Task<void> remove(QString name) override;

    // Stores the parked write at `index` and lets its writer go on.
    void completeWrite(qsizetype index);

    QMap<QString, QByteArray> entries;
    std::optional<SecureStoreError::Reason> failWith;
    bool holdWrites = false;
    QList<PendingWrite> pendingWrites;

private:
    void check();
};

} // namespace korvane::test
