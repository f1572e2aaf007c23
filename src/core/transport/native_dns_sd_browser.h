#pragma once

#include "core/transport/dns_sd_browser.h"

#include "korvane_app_export.h"

#include <chrono>
#include <memory>
#include <vector>

namespace korvane {

// The platform's DNS-SD browse through the dns_sd.h interface (on Linux, Avahi's compatibility
// library, which talks to avahi-daemon over the system D-Bus). Each found service is resolved
// and its host's A records are queried; the compatibility library has no address lookup call,
// so addresses come from record queries and are IPv4 only. Every dns_sd operation has a socket
// that a QSocketNotifier watches, so results are processed on the UI thread without blocking.
// Changes are reported from the event queue, so a listener may stop the browse from its handler.
//
// Every operation is costly (with Avahi a thread, a socket pair and a D-Bus connection of its
// own), and the LAN decides how many services there are. So a resolve and an address query are
// released once answered (or after answerTimeLimit), at most maxRunning of them run at once,
// the others wait in the order their services were found, and at most maxServices services are
// kept: further ones are ignored, and room that a service leaves goes to the next one announced.
// A service is resolved again when the browse reports it again; changes of its TXT record alone
// are not followed.
class KORVANE_APP_EXPORT NativeDnsSdBrowser final : public DnsSdBrowser {
    Q_OBJECT

public:
    // Resolves and address queries running at once.
    static constexpr int maxRunning = 4;
    // Services kept (and offered) at once.
    static constexpr int maxServices = 32;
    // How long a resolve or an address query may wait for its answer.
    static constexpr std::chrono::milliseconds answerTimeLimit { 5000 };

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
    bool startWork(Entry& entry);
    void answered(Entry& entry);
    void schedulePump();
    void pump();
    void noteChanged();

    std::unique_ptr<Operation> m_browse;
    std::vector<std::unique_ptr<Entry>> m_entries; // in the order found
    bool m_changePosted = false;
    bool m_pumpPosted = false;
    bool m_overflowReported = false;

    friend struct DnsSdCallbacks;
};

} // namespace korvane
