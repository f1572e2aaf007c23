#pragma once

#include "core/platform/platform_service.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvane {

// The system keychain: named secret entries (node private keys, key backups) that survive
// restarts and are never written anywhere in the clear. A missing entry is an answer (read gives
// none); a keychain that cannot be reached is a SecureStoreError, never a fallback to a plain
// file.
class KORVANE_APP_EXPORT SecureStore : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~SecureStore() override;

    // Creates or replaces the entry `name`.
    virtual QCoro::Task<void> write(QString name, QByteArray value) = 0;
    // The entry's value; none when there is no such entry.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString name) = 0;
    // Deletes the entry; deleting a missing entry succeeds.
    virtual QCoro::Task<void> remove(QString name) = 0;
};

} // namespace korvane
