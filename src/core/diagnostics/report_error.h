#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

namespace korvane {

// A diagnostic report the report service did not take. The message is the Russian text the
// report screen shows after "Ошибка: ".
class KORVANE_APP_EXPORT ReportError : public Error {
public:
    explicit ReportError(QString message);
    ~ReportError() override;
};

} // namespace korvane
