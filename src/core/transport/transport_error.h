#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

namespace korvane {

// Failure of a transport operation (connect, send, discovery start). The message is the Russian
// text that goes to the journal or a toast.
class KORVANE_APP_EXPORT TransportError : public Error {
public:
    explicit TransportError(QString message);
    ~TransportError() override;
};

// A connect attempt or a network exchange that did not finish within its time limit. Kept apart
// so that the radio session can tell a silent peer from a refusing one.
class KORVANE_APP_EXPORT TimeoutError : public TransportError {
public:
    explicit TimeoutError(QString message);
    ~TimeoutError() override;
};

} // namespace korvane
