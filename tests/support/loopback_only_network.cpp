#include "loopback_only_network.h"

#include "reserved_port.h"

#include <QHostAddress>
#include <QUrl>

#include <memory>
#include <mutex>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane::test {

namespace {

    struct State {
        std::mutex lock;
        QStringList refused;
        std::function<bool(const QString&)> listener;
        std::unique_ptr<ReservedPort> nowhere;
    };

    State& state()
    {
        static State shared;
        return shared;
    }

    void report(const QString& request)
    {
        State& shared = state();
        std::function<bool(const QString&)> listener;
        {
            const std::lock_guard guard(shared.lock);
            listener = shared.listener;
        }
        if (listener && listener(request))
            return;
        const std::lock_guard guard(shared.lock);
        shared.refused.append(request);
    }

} // namespace

bool LoopbackOnlyNetwork::install()
{
    State& shared = state();
    {
        const std::lock_guard guard(shared.lock);
        if (!shared.nowhere)
            shared.nowhere = std::make_unique<ReservedPort>();
        if (shared.nowhere->port() == 0)
            return false;
    }
    // The application takes ownership of the factory.
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyNetwork);
    return true;
}

void LoopbackOnlyNetwork::setListener(std::function<bool(const QString&)> listener)
{
    const std::lock_guard guard(state().lock);
    state().listener = std::move(listener);
}

QStringList LoopbackOnlyNetwork::take()
{
    const std::lock_guard guard(state().lock);
    return std::exchange(state().refused, {});
}

bool LoopbackOnlyNetwork::isLoopback(const QString& host)
{
    QHostAddress address;
    if (address.setAddress(host)) {
        // Connecting to the unspecified address reaches this machine.
        return address.isLoopback() || address == QHostAddress::AnyIPv4
            || address == QHostAddress::AnyIPv6;
    }
    QString name = host.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    return name == u"localhost"_s || name.endsWith(u".localhost"_s);
}

void LoopbackOnlyNetwork::confine(QProcessEnvironment& environment, quint16 refusingPort)
{
    const QString nowhere = u"http://127.0.0.1:%1"_s.arg(refusingPort);
    for (const char* name :
        { "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY" })
        environment.insert(QString::fromLatin1(name), nowhere);
    for (const char* name : { "no_proxy", "NO_PROXY" })
        environment.insert(QString::fromLatin1(name), u"127.0.0.1,localhost,::1"_s);
}

QList<QNetworkProxy> LoopbackOnlyNetwork::queryProxy(const QNetworkProxyQuery& query)
{
    const QNetworkProxyQuery::QueryType type = query.queryType();
    const QString host = query.peerHostName();
    // A server listens here whatever its address; an unbound socket names no host yet.
    if (type == QNetworkProxyQuery::TcpServer || type == QNetworkProxyQuery::SctpServer
        || host.isEmpty() || isLoopback(host))
        return { QNetworkProxy(QNetworkProxy::NoProxy) };
    const QString request = type == QNetworkProxyQuery::UrlRequest
        ? query.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
        : host + u':' + QString::number(query.peerPort());
    report(u"a request to a host outside this machine, refused: "_s + request);
    quint16 port = 0;
    {
        const std::lock_guard guard(state().lock);
        port = state().nowhere ? state().nowhere->port() : 0;
    }
    return { QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, port) };
}

} // namespace korvane::test
