/*
 * Runs one DNS-SD browse at a time and turns its services into nodes. start() takes a browser from
 * the factory and keeps it only once the browser's own start has succeeded; from then on
 * servicesChanged leads to publish(), which rebuilds the whole list through nodes() and nodeFor()
 * and passes it to the callback. stop() takes the browser out of the object before waiting for it,
 * so m_browser alone tells whether a browse is active.
 */
#include "core/transport/net_discovery.h"

#include "core/transport/native_dns_sd_browser.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A TXT value as trimmed text; malformed UTF-8 becomes U+FFFD.
    QString txtText(const std::optional<QMap<QByteArray, QByteArray>>& txt, const QByteArray& key)
    {
        if (!txt)
            return {};
        return QString::fromUtf8(txt->value(key)).trimmed();
    }

    // The last `count` characters (code points, not UTF-16 units) of `text`.
    QString lastCharacters(const QString& text, int count)
    {
        const QList<uint> codePoints = text.toUcs4();
        // Text shorter than `count` gives a negative difference; the bound of 0 then keeps all of
        // it.
        const auto tail = codePoints.mid(std::max<qsizetype>(0, codePoints.size() - count));
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size());
    }

} // namespace

NetDiscovery::NetDiscovery(QObject* parent)
    : NetDiscovery([] { return std::make_unique<NativeDnsSdBrowser>(); }, parent)
{
}

NetDiscovery::NetDiscovery(BrowserFactory factory, QObject* parent)
    : QObject(parent)
    , m_factory(std::move(factory))
{
}

NetDiscovery::~NetDiscovery() = default;

QCoro::Task<void> NetDiscovery::start(NodesCallback onNodes)
{
    if (m_browser || m_starting)
        co_return;
    // Set before the first suspension, so a second start() made meanwhile returns at once.
    m_starting = true;
    // This object may be destroyed while the browser starts, so members are touched only after
    // checking `self`. The browser itself belongs to the coroutine until then.
    QPointer<NetDiscovery> self(this);
    std::unique_ptr<DnsSdBrowser> browser = m_factory();
    try {
        co_await browser->start(serviceType.toString());
    } catch (...) {
        if (self)
            m_starting = false;
        throw;
    }
    if (!self)
        co_return;
    m_starting = false;
    m_browser = std::move(browser);
    m_onNodes = std::move(onNodes);
    connect(m_browser.get(), &DnsSdBrowser::servicesChanged, this, &NetDiscovery::publish);
    Q_EMIT runningChanged();
    // A listener of runningChanged may already have called stop(); publish() then finds no browser
    // and does nothing.
    publish();
}

QCoro::Task<void> NetDiscovery::stop()
{
    std::unique_ptr<DnsSdBrowser> browser = std::move(m_browser);
    if (!browser)
        co_return;
    m_onNodes = nullptr;
    // A new start() may succeed while this browser is still stopping; its late signals must not
    // trigger publish() for the new browse.
    browser->disconnect(this);
    Q_EMIT runningChanged();
    co_await browser->stop();
}

QList<NetNode> NetDiscovery::nodes() const
{
    QList<NetNode> list;
    if (!m_browser)
        return list;
    for (const DnsSdService& service : m_browser->services()) {
        if (auto node = nodeFor(service))
            list.append(std::move(*node));
    }
    return list;
}

void NetDiscovery::publish()
{
    if (m_browser && m_onNodes)
        m_onNodes(nodes());
}

std::optional<NetNode> NetDiscovery::nodeFor(const DnsSdService& service)
{
    QString host;
    for (const QHostAddress& address : service.addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            host = address.toString();
            break;
        }
    }
    if (host.isEmpty())
        host = service.hostName;
    if (host.endsWith(u'.'))
        host.chop(1);
    // Port 0 cannot be connected to; such a service counts as not yet resolved.
    if (!service.port || *service.port <= 0 || *service.port > 65535 || host.isEmpty())
        return std::nullopt;
    const int port = *service.port;
    return NetNode { discoveryName(host, port, service.name, service.txt), host, port };
}

QString NetDiscovery::discoveryName(const QString& host, int port, const QString& serviceName,
    const std::optional<QMap<QByteArray, QByteArray>>& txt)
{
    const QString shortName = txtText(txt, "shortname"_ba);
    const QString id = txtText(txt, "id"_ba);
    QString name = shortName;
    // Short name "AB" with id "!1234abcd" gives "AB_abcd". The id "abcd" has exactly 4 characters
    // and is ignored, which leaves "AB".
    if (id.toUcs4().size() > 4) {
        const QString idTail = lastCharacters(id, 4);
        name = shortName.isEmpty() ? idTail : shortName + u'_' + idTail;
    }
    if (!name.isEmpty())
        return name;
    QString trimmedService = serviceName.trimmed();
    if (!trimmedService.isEmpty())
        return trimmedService;
    return host + u':' + QString::number(port);
}

} // namespace korvane
