#pragma once

#include "app/provider_container.h"

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace korvane {

// Makes the container attached to a QML engine its singleton AppContainer, through which view
// models created in QML reach the services. The engine does not own it.
struct ProviderContainerQml {
    Q_GADGET
    QML_FOREIGN(korvane::ProviderContainer)
    QML_NAMED_ELEMENT(AppContainer)
    QML_SINGLETON

public:
    // The container attached to `qmlEngine` (ProviderContainer::attachTo), or null.
    static ProviderContainer* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
};

} // namespace korvane
