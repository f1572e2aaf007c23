#pragma once

#include "app/app_router.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace korvane {

// The run's one router for QML, as the singleton AppNavigation of an engine the container is
// attached to: the window shows its stacks, and notification taps move it. The router belongs
// to the container (appRouterProvider), which outlives the engine.
class KORVANE_APP_EXPORT AppNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(korvane::AppRouter* router READ router CONSTANT)

public:
    explicit AppNavigation(AppRouter* router, QObject* parent = nullptr);
    ~AppNavigation() override;

    // QML singleton factory: the router of the container attached to `qmlEngine`, or null when
    // none is (QML then reports the singleton as missing).
    static AppNavigation* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    AppRouter* router() const { return m_router; }

private:
    QPointer<AppRouter> m_router;
};

} // namespace korvane
