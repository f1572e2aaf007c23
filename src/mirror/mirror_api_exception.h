#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

namespace korvane {

// A failed request to the mirror service: no answer in time, no connection, a status outside
// 2xx, or an answer that is not JSON. The message is shown to the user unchanged ("История не
// загружена: " and the message) or journalled; it never holds the mirror's address.
class KORVANE_APP_EXPORT MirrorApiException : public Error {
public:
    explicit MirrorApiException(QString message);
    ~MirrorApiException() override;
};

} // namespace korvane
