#pragma once

#include "data/settings/secure_store.h"

#include "korvane_app_export.h"

namespace QKeychain {
class Job;
}

namespace korvane {

// The secure store on the desktop's keychain through QtKeychain (the Secret Service on Linux,
// gnome-keyring or KWallet). Entries are kept under one service name, the application's unless
// a test gives its own. The library's plain-text fallback stays off: without a keychain every
// operation fails with SecureStoreError. Each operation is one asynchronous keychain job on the
// UI thread; the service turns unavailable after a job finds no keychain or a locked one, and
// available again after one succeeds.
class KORVANE_APP_EXPORT KeychainSecureStore final : public SecureStore {
    Q_OBJECT

public:
    explicit KeychainSecureStore(QString serviceName, QObject* parent = nullptr);
    ~KeychainSecureStore() override;

    QString serviceName() const { return m_serviceName; }

    QCoro::Task<void> write(QString name, QByteArray value) override;
    QCoro::Task<std::optional<QByteArray>> read(QString name) override;
    QCoro::Task<void> remove(QString name) override;

private:
    // Updates the availability from a finished job and raises its failure; a missing entry is
    // not a failure.
    void check(const QKeychain::Job& job);

    QString m_serviceName;
};

} // namespace korvane
