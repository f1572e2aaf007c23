#pragma once

#include "app/app_paths.h"
#include "app/provider_container.h"

#include "korvane_app_export.h"

#include <QList>
#include <QObject>
#include <QQmlError>

#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;

namespace korvane {

class Clock;
class PlatformServices;
class ThemeFollower;

// One run of the application: the single provider container that owns every long-lived object,
// the journal's start line, the routing of QML and event-handler errors into the journal, the
// choice of the node database, and the lifecycle lines. Ending the run (destruction or quit())
// writes the journal file out and closes every database, so the files on disk are complete and
// checkpointed when the process goes.
//
// UI thread. Create it after the application object and the host's services; destroy it after
// the QML engine it was attached to.
class KORVANE_APP_EXPORT AppInstance : public QObject {
    Q_OBJECT

public:
    // How long quitting waits for each database to finish its statements and close.
    static constexpr int closeWaitMs = 5000;

    // `clock` null: the system clock.
    AppInstance(PlatformServices* services, AppPaths paths, Clock* clock = nullptr,
        QObject* parent = nullptr);
    ~AppInstance() override;

    ProviderContainer& container() { return *m_container; }

    // The steps before the first screen: the start line, the error hooks, then the node
    // database chosen (the only wait, on a local event loop; it never fails); last, the desktop
    // shortcut is installed or refreshed on a worker thread, not waited for (a failure is
    // journalled as "Ярлык Linux: " and the reason).
    void start();
    // Makes the container the engine's AppContainer and journals the engine's errors; then
    // starts the services that live for the whole run, the automatic connection, and keeps the
    // theme on the appearance settings. Once the first screen is up, the emoji service checks
    // the picker's emoji on a worker thread.
    void attachTo(QQmlEngine& engine);
    // Writes the journal out and closes every database; afterwards the container is gone. Called
    // by the destructor (after the engine is gone); the second call does nothing.
    void quit();

    // Lifecycle transitions as the platform reports them; public for the host and tests. Coming
    // back to the screen also reconnects the mirror's feed at once.
    void applicationStateChanged(Qt::ApplicationState state);

private:
    void startDesktopShortcut();
    void journalError(const QString& text);
    void journalQmlErrors(const QList<QQmlError>& errors);

    std::unique_ptr<ProviderContainer> m_container;
    std::vector<ProviderSubscription> m_services;
    std::unique_ptr<ThemeFollower> m_theme;
    std::optional<Qt::ApplicationState> m_state;
    bool m_hooked = false;
};

} // namespace korvane
