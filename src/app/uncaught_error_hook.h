#pragma once

#include "korvane_app_export.h"

#include <QString>

#include <exception>
#include <functional>

class QObject;

namespace korvane {

// Where an exception that escaped a slot or an event handler ends up. The host's application
// object catches what leaves event delivery and hands it here, so the run goes on and the error
// reaches the journal instead of ending the process.
using UncaughtErrorHandler = std::function<void(const QString& text)>;

// Replaces the handler (an empty one removes it); returns the one it replaces.
KORVANE_APP_EXPORT UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
// Describes `error`, caught while `receiver` handled an event, and hands the description to the
// handler; false when no handler is installed.
KORVANE_APP_EXPORT bool reportUncaughtError(std::exception_ptr error, const QObject* receiver);

} // namespace korvane
