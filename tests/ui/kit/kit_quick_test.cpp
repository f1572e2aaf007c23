// Qt Quick Test runner for the view kit: the QML module Korvane comes from the library's
// resources, so the engine gets their import path; the library's theme is touched first so that
// the library (and with it the module's type registrations) is loaded.

#include "ui/theme/theme.h"

#include "support/qml_warnings.h"

#include <QQmlEngine>
#include <QtQuickTest>

class KitTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { korvane::Theme::instance(); }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
};

KORVANE_QUICK_TEST_MAIN(kit, KitTestSetup)

#include "kit_quick_test.moc"
