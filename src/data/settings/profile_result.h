#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace korvane {

// The outcome of a profile import (applyProfile). A plain value.
struct KORVANE_APP_EXPORT ProfileResult {
    // The label of the step at which the import stopped.
    std::optional<QString> failedStep {};
    // The failure that stopped it; null when a step was merely not acknowledged.
    std::exception_ptr error {};
    // The edit-settings commit had been sent.
    bool committed = false;
    // After-commit items that were not written because the link was lost, in plan order.
    QStringList notApplied {};

    // No step failed and nothing was left unapplied.
    bool ok() const;
};

} // namespace korvane
