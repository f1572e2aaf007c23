/*
 * Defines ReportError's constructor, which hands the message to Error, and its destructor.
 */
#include "core/diagnostics/report_error.h"

namespace korvane {

ReportError::ReportError(QString message)
    : Error(std::move(message))
{
}

ReportError::~ReportError() = default;

} // namespace korvane
