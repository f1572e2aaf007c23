#pragma once

// Tests never leave this machine: the proxy factory of every test binary sends whatever Qt's
// network classes ask of a host outside the loopback (a tile server, a release lookup) to a
// reserved loopback port where nothing answers, so the request fails at once, and reports it. The
// GoogleTest main fails the running test with it, Quick Test runs fail at their end, and a request
// made outside any test fails the whole run. Loopback addresses and "localhost" go direct.

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvane::test {

class LoopbackOnlyNetwork final : public QNetworkProxyFactory {
public:
    // Makes it the application's proxy factory; false (and nothing changed) when no loopback
    // port could be reserved for the refusals.
    static bool install();
    // Called with the description of each refused request, on the thread that made it; when it
    // returns true, the request is dealt with and not recorded.
    static void setListener(std::function<bool(const QString&)> listener);
    // Takes the recorded refusals, oldest first.
    static QStringList take();
    // Whether `host`, a name or an address, stays on this machine.
    static bool isLoopback(const QString& host);
    // Points the proxy variables of a program a test starts (the host executable, which has no
    // such factory) at `refusingPort` on the loopback, where nothing answers, loopback left
    // direct: Qt reads them as the system's proxy, so that program asks nobody outside either.
    static void confine(QProcessEnvironment& environment, quint16 refusingPort);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;
};

} // namespace korvane::test
