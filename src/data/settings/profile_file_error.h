#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// A file that is no readable device profile. The message is the Russian text the backup screen
// shows.
class KORVANE_APP_EXPORT ProfileFileError : public Error {
public:
    explicit ProfileFileError(QString message);
    ~ProfileFileError() override;

    static ProfileFileError empty();
    static ProfileFileError tooLarge();
    static ProfileFileError notProfile();
};

} // namespace korvane
