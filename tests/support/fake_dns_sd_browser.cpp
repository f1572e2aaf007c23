#include "support/fake_dns_sd_browser.h"

#include "core/transport/transport_error.h"

namespace korvane::test {

QCoro::Task<void> FakeDnsSdBrowser::start(const QString& type)
{
    if (!failWith.isEmpty())
        throw TransportError(failWith);
    startedTypes.append(type);
    co_return;
}

QCoro::Task<void> FakeDnsSdBrowser::stop()
{
    stopped = true;
    co_return;
}

void FakeDnsSdBrowser::setServices(QList<DnsSdService> services)
{
    m_services = std::move(services);
    Q_EMIT servicesChanged();
}

} // namespace korvane::test
