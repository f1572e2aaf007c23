#pragma once

#include "core/platform/platform_service.h"

#include <QString>

#include <optional>

namespace korvane {

// Key-value texts the host keeps for itself between runs (the window frame). The application's
// own settings live in its database, never here.
class KORVANE_APP_EXPORT Preferences : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~Preferences() override;

    virtual std::optional<QString> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Writes pending changes to disk; false when that failed.
    virtual bool sync() = 0;
};

} // namespace korvane
