#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

namespace korvane {

// Failure of a native service (notification, location, dialog, link). The message is the
// Russian text for a toast or the journal.
class KORVANE_APP_EXPORT PlatformError : public Error {
public:
    explicit PlatformError(QString message);
    ~PlatformError() override;
};

} // namespace korvane
