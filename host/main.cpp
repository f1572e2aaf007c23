// Korvane Mesh host: creates the application object and the QML engine, makes termination
// signals close the window cleanly, and starts the application library.

#include "app/app_entry.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHost, "korvane.host", QtWarningMsg)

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
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(u"Korvane"_s);
    QGuiApplication::setApplicationName(u"Korvane Mesh"_s);
    QGuiApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    QQuickStyle::setStyle(u"Material"_s);
    closeWindowsOnTerminationSignals(app);

    QQmlApplicationEngine engine;
    if (!korvane::appMain(engine)) {
        qCCritical(lcHost) << "the main window could not be created";
        return 1;
    }
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst())) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
            static bool once = false;
            if (!std::exchange(once, true))
                qCInfo(lcHost) << "main window shown";
        });
    }
    return app.exec();
}
