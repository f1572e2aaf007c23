// Korvane Mesh host: creates the application object, makes termination signals close the window
// cleanly, and hands over to the host application (native services, window, library).

#include "app/app_instance.h"
#include "app/service_providers.h"
#include "core/common/keep_libraries_loaded.h"
#include "host/host_application.h"
#include "host/host_driver.h"
#include "host/host_gui_application.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickStyle>
#include <QSocketNotifier>
#include <QtWebEngineQuick>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHostMain, "korvane.host.main", QtWarningMsg)

namespace {

int signalPipe[2] = { -1, -1 };

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close every window, so the application ends as if the user closed it.
void closeWindowsOnTerminationSignals(QGuiApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow* window : windows)
            window->close();
        if (windows.isEmpty())
            QGuiApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    // Without a GPU, Mesa's software renderer starts a rasteriser thread per core; two draw this
    // mostly still window well. Only that renderer reads the variable; a user's own value wins.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "2");

    // The embedded web view shares the window's graphics contexts; this must come before the
    // application object.
    QtWebEngineQuick::initialize();
    korvane::HostGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(u"Korvane"_s);
    QGuiApplication::setApplicationName(u"Korvane Mesh"_s);
    QGuiApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    QGuiApplication::setDesktopFileName(u"korvane-mesh"_s);
    QQuickStyle::setStyle(u"Material"_s);
    closeWindowsOnTerminationSignals(app);

    korvane::HostApplication host(
        korvane::HostOptions::standard(QGuiApplication::applicationVersion()));
    if (!host.start()) {
        qCCritical(lcHostMain) << "the main window could not be created";
        return 1;
    }
    // A test that drives the window names its socket; an ordinary run has none.
    std::unique_ptr<korvane::HostDriver> driver;
    if (const QString socket = qEnvironmentVariable(korvane::HostDriver::socketVariable);
        !socket.isEmpty()) {
        driver = std::make_unique<korvane::HostDriver>(
            host.window(), host.app()->container().read(korvane::appRouterProvider).get());
        if (!driver->connectTo(socket)) {
            qCCritical(lcHostMain) << "nobody listens at the driver's socket" << socket;
            return 1;
        }
    }
    return app.exec();
}
