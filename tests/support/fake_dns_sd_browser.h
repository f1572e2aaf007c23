#pragma once

#include "core/transport/dns_sd_browser.h"

#include <QStringList>

#include <functional>

namespace korvane::test {

// A DNS-SD browse whose services the test sets by hand. Records the service types it was asked
// for; start() raises the given error text instead when failWith is set.
class FakeDnsSdBrowser final : public DnsSdBrowser {
    Q_OBJECT

public:
    using DnsSdBrowser::DnsSdBrowser;

    QCoro::Task<void> start(const QString& type) override;
    QCoro::Task<void> stop() override;
    QList<DnsSdService> services() const override { return m_services; }

    // Replaces the known services and reports the change.
    void setServices(QList<DnsSdService> services);

    QString failWith;
    QStringList startedTypes;
    bool stopped = false;

private:
    QList<DnsSdService> m_services;
};

} // namespace korvane::test
