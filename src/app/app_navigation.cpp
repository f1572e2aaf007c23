#include "app/app_navigation.h"

#include "app/app_router.h"
#include "app/provider_container.h"
#include "app/service_providers.h"

#include <QQmlEngine>

namespace korvane {

AppNavigation::AppNavigation(AppRouter* router, QObject* parent)
    : QObject(parent)
    , m_router(router)
{
    // Handed to QML through a property: the engine must never take it for its own.
    if (router)
        QQmlEngine::setObjectOwnership(router, QQmlEngine::CppOwnership);
}

AppNavigation::~AppNavigation() = default;

AppNavigation* AppNavigation::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    ProviderContainer* container = ProviderContainer::attachedTo(qmlEngine);
    if (!container)
        return nullptr;
    return new AppNavigation(container->read(appRouterProvider).get());
}

} // namespace korvane
