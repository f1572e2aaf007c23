#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// A section cannot build its message from the form's values: a value the protocol schema this
// application was built with does not know (a region of a newer firmware). Raised by apply, and so
// by save before anything is sent; the message is the Russian text for the save bar.
class KORVANE_APP_EXPORT SectionValueError : public Error {
public:
    explicit SectionValueError(QString message);
    ~SectionValueError() override;

    // An enum number that the field's enum does not list; `label` is the field's label.
    static SectionValueError unknownValue(const QString& label, qint64 number);
};

} // namespace korvane
