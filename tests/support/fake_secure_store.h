#pragma once

#include "data/settings/secure_store.h"
#include "data/settings/secure_store_error.h"

#include <QMap>

#include <optional>

namespace korvane::test {

// A secure store in memory. Set `failWith` to make every operation fail as a real keychain
// would (and the service turn unavailable).
class FakeSecureStore final : public SecureStore {
    Q_OBJECT

public:
    using SecureStore::SecureStore;
    ~FakeSecureStore() override;

    QCoro::Task<void> write(QString name, QByteArray value) override;
    QCoro::Task<std::optional<QByteArray>> read(QString name) override;
    QCoro::Task<void> remove(QString name) override;

    QMap<QString, QByteArray> entries;
    std::optional<SecureStoreError::Reason> failWith;

private:
    void check();
};

} // namespace korvane::test
