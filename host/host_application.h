#pragma once

#include "app/app_paths.h"
#include "core/platform/package_info.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

#include <QQuickWindow>

class QQmlApplicationEngine;

namespace korvane {

class AppInstance;
class PlatformServices;
class QmlFileDialogs;
class QuickWindowManager;

// Where the host keeps its own state and what it says of itself; tests give their own.
struct HostOptions {
    QString preferencesPath; // the host preferences file
    QString keychainService; // the service name of the secure store's entries
    PackageInfo package;
    AppPaths appPaths; // the databases and the journal

    // The user's configuration folder and the program's own names.
    static HostOptions standard(const QString& version);
};

// The host's application object: registers the native services in their fixed order, creates
// the QML engine, has the library load the single main window, restores the window's frame
// from the host preferences (clamped onto a visible screen) before showing it, and stores the
// frame again when the window closes. Closing the last window quits the application; on
// destruction the engine and its window go first, then the services in reverse order of
// registration. The run of the library outlives the engine and ends before the services: its
// end writes the journal out and closes the databases. Lives on the UI thread of the
// QGuiApplication.
class HostApplication final : public QObject {
    Q_OBJECT

public:
    static constexpr QStringView frameKey = u"window.frame";

    explicit HostApplication(HostOptions options, QObject* parent = nullptr);
    ~HostApplication() override;

    PlatformServices& services() { return *m_services; }
    QQuickWindow* window() const { return m_window; }
    // The run of the library; null before start() and after a failed start.
    AppInstance* app() const { return m_app.get(); }

    // Loads and shows the main window; false when it could not be created.
    bool start();

    // The frame the window gets at start: the stored one if readable, else `defaultSize`
    // centred on the primary screen; clamped onto the screens either way.
    QRect initialFrame(const QSize& defaultSize) const;

Q_SIGNALS:
    // The window's first frame is on screen (its background).
    void shown();
    // The first frame with the window's pages is on screen.
    void contentShown();

private Q_SLOTS:
    void onContentLoaded();

private:
    void registerServices();
    void watchContent();
    void saveFrame();

    HostOptions m_options;
    std::unique_ptr<PlatformServices> m_services;
    std::unique_ptr<AppInstance> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QmlFileDialogs* m_fileDialogs = nullptr;
    QuickWindowManager* m_windowManager = nullptr;
    std::function<void()> m_announceContent;
};

} // namespace korvane
