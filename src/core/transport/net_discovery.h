#pragma once

#include "core/transport/dns_sd_browser.h"
#include "core/transport/net_node.h"

#include "korvane_app_export.h"

#include <QList>
#include <QObject>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

// Finds radios on the local network by browsing DNS-SD for "_meshtastic._tcp", for the
// connection screen. Owns at most one running browse, made by the injected factory (the
// platform's by default). Every change of the browse is turned into a fresh, complete list of
// NetNode and handed to the callback given to start(). Runs on the UI thread.
class KORVANE_APP_EXPORT NetDiscovery : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    using BrowserFactory = std::function<std::unique_ptr<DnsSdBrowser>()>;
    using NodesCallback = std::function<void(const QList<NetNode>& nodes)>;

    static constexpr QStringView serviceType = u"_meshtastic._tcp";

    explicit NetDiscovery(QObject* parent = nullptr);
    explicit NetDiscovery(BrowserFactory factory, QObject* parent = nullptr);
    ~NetDiscovery() override;

    // A browse is active.
    bool isRunning() const { return m_browser != nullptr; }

    // Starts a browse unless one is active or starting (then the earlier callback stays in
    // use); calls `onNodes` once at once and again on every change. Raises TransportError when
    // the platform cannot browse, leaving no browse active.
    QCoro::Task<void> start(NodesCallback onNodes);
    // Forgets the browse at once (isRunning() turns false), then stops it.
    QCoro::Task<void> stop();

    // The nodes for the browse's current services, in its order; services without a port or a
    // usable host are left out.
    QList<NetNode> nodes() const;

    // The node for one service, if it has a port and a host: the first IPv4 address, else the
    // host name without its trailing dot.
    static std::optional<NetNode> nodeFor(const DnsSdService& service);
    // Display name of a found radio from the TXT entries "shortname" and "id" (short name and the
    // last 4 characters of an id longer than 4), else the service name, else "host:port".
    static QString discoveryName(const QString& host, int port, const QString& serviceName,
        const std::optional<QMap<QByteArray, QByteArray>>& txt);

Q_SIGNALS:
    void runningChanged();

private:
    void publish();

    BrowserFactory m_factory;
    std::unique_ptr<DnsSdBrowser> m_browser;
    NodesCallback m_onNodes;
    bool m_starting = false;
};

} // namespace korvane
