/*
 * Gives QML the container already attached to its engine, or null.
 */
#include "app/provider_container_qml.h"

namespace korvane {

ProviderContainer* ProviderContainerQml::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    return ProviderContainer::attachedTo(qmlEngine);
}

} // namespace korvane
