/*
 * Overrides the call through which Qt delivers events, so an exception from a handler is caught
 * before it unwinds into the event loop. The captured exception goes to reportUncaughtError()
 * together with its receiver, and a warning is logged when that returns false.
 */
#include "host/host_gui_application.h"

#include "app/uncaught_error_hook.h"
#include "core/common/error.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHostApp, "korvane.host.app", QtWarningMsg)

namespace korvane {

HostGuiApplication::HostGuiApplication(int& argc, char** argv)
    : QGuiApplication(argc, argv)
{
}

bool HostGuiApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QGuiApplication::notify(receiver, event);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!reportUncaughtError(error, receiver))
            qCWarning(lcHostApp).noquote()
                << "uncaught error in an event handler:" << errorMessage(error);
        return false;
    }
}

} // namespace korvane
