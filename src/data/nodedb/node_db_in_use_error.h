#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// Refusal to delete the node database in use: "Открытую базу удалить нельзя".
class KORVANE_APP_EXPORT NodeDbInUseError : public Error {
public:
    NodeDbInUseError();
    ~NodeDbInUseError() override;
};

} // namespace korvane
