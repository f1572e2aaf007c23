// Qt Quick Test runner for the shell: the QML module Korvane comes from the library's resources,
// so the engine gets their import path; the library's theme is touched first so that the library
// (and with it the module's type registrations) is loaded. No container is attached, so the
// shell runs on its defaults and each test feeds its view models directly.

#include "ui/theme/theme.h"

#include <QQmlEngine>
#include <QtQuickTest>

class ShellTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { korvane::Theme::instance(); }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(shell, ShellTestSetup)

#include "shell_quick_test.moc"
