#pragma once

#include "core/transport/dns_sd_browser.h"

#include "korvane_app_export.h"

#include <memory>
#include <vector>

namespace korvane {

// The platform's DNS-SD browse through the dns_sd.h interface (on Linux, Avahi's compatibility
// library, which talks to avahi-daemon over the system D-Bus). Each found service is resolved
// and its host's A records are queried; the compatibility library has no address lookup call,
// so addresses come from record queries and are IPv4 only. Every dns_sd operation has a socket
// that a QSocketNotifier watches, so results are processed on the UI thread without blocking.
// Changes are reported from the event queue, so a listener may stop the browse from its handler.
class KORVANE_APP_EXPORT NativeDnsSdBrowser final : public DnsSdBrowser {
    Q_OBJECT

public:
    explicit NativeDnsSdBrowser(QObject* parent = nullptr);
    ~NativeDnsSdBrowser() override;

    QCoro::Task<void> start(const QString& type) override;
    QCoro::Task<void> stop() override;
    QList<DnsSdService> services() const override;

    struct Operation;
    struct Entry;

private:
    void onBrowse(unsigned flags, unsigned interfaceIndex, int error, const char* name,
        const char* type, const char* domain);
    void resolve(Entry& entry);
    void noteChanged();

    std::unique_ptr<Operation> m_browse;
    std::vector<std::unique_ptr<Entry>> m_entries; // in the order found
    bool m_changePosted = false;

    friend struct DnsSdCallbacks;
};

} // namespace korvane
