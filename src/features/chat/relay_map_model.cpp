/*
 * Gives QML the state for showing a map page, either in an embedded web view or in the browser.
 * attach() binds the provider container, through the constructor or through componentComplete(),
 * and relays the web view service's availability. Until then viewComponent() is empty and
 * openInBrowser() returns false.
 */
#include "features/chat/relay_map_model.h"

#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/platform/link_opener.h"
#include "core/platform/web_view_service.h"

namespace korvane {

RelayMapModel::RelayMapModel(QObject* parent)
    : QObject(parent)
{
}

RelayMapModel::RelayMapModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

RelayMapModel::~RelayMapModel() = default;

void RelayMapModel::componentComplete()
{
    // A container given to the constructor wins; attaching again would connect the availability
    // signal twice.
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void RelayMapModel::attach(ProviderContainer& container)
{
    m_container = &container;
    if (WebViewService* web = container.read(platformServicesProvider)->webView()) {
        connect(
            web, &PlatformService::availabilityChanged, this, &RelayMapModel::availabilityChanged);
    }
    // Emitted even without a web view service, since viewComponent() depends on the container that
    // was just set.
    Q_EMIT availabilityChanged();
}

void RelayMapModel::setUrl(const QUrl& url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
}

QUrl RelayMapModel::viewComponent() const
{
    if (!m_container || m_container->isDisposed())
        return {};
    WebViewService* web = m_container->read(platformServicesProvider)->webView();
    // An empty URL means there is no view to load, whether the service is absent or currently
    // unavailable.
    return web && web->isAvailable() ? web->viewComponent() : QUrl();
}

void RelayMapModel::pageFinished()
{
    // Repeated reports of a finished page emit the change once.
    if (!m_loading)
        return;
    m_loading = false;
    Q_EMIT loadingChanged();
}

bool RelayMapModel::openInBrowser()
{
    if (!m_container || m_container->isDisposed())
        return false;
    LinkOpener* opener = m_container->read(platformServicesProvider)->linkOpener();
    return opener && opener->open(m_url);
}

} // namespace korvane
