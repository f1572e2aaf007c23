/*
 * Follows an address from its text to a transport that can connect. splitHostPort separates host
 * and port, an Endpoint combines a kind, an address and an optional name, and toTarget turns it
 * into a RadioTarget whose create builds a transport for that kind. The table tests cover parsing,
 * stored names and titles; the later ones inspect the transports that were built or run a real TCP
 * connect on the local host. A bad port range is not caught while parsing, so it has to surface as
 * a failed connect.
 */
#include "core/radio/endpoint.h"
#include "core/radio/radio_target.h"

#include "core/async/virtual_clock.h"
#include "core/transport/ble_transport.h"
#include "core/transport/serial_transport.h"
#include "core/transport/tcp_transport.h"
#include "core/transport/transport_error.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    struct SplitCase {
        const char16_t* address;
        const char16_t* host;
        int port;
    };

    // Ports too large for an int are clamped to these limits instead of wrapping round, since a
    // wrapped number could land on a valid port.
    constexpr int maxInt = std::numeric_limits<int>::max();
    constexpr int minInt = std::numeric_limits<int>::min();

    // A port counts only if the whole text after the colon is a number: 44o3 and 4.5 give the
    // default 4403, not 44 or 4. A leading plus is accepted, and blanks around the address are
    // dropped.
    constexpr SplitCase splitCases[] = {
        // host and port
        { u"192.168.1.20", u"192.168.1.20", 4403 },
        { u"192.168.1.20:4404", u"192.168.1.20", 4404 },
        { u"radio.local:4403", u"radio.local", 4403 },
        { u"  radio.local:4404 \t", u"radio.local", 4404 },
        { u"radio.local:+4404", u"radio.local", 4404 },
        // IPv6: brackets, or the whole text as the host
        { u"[fe80::1]:4404", u"fe80::1", 4404 },
        { u"[fe80::1]", u"fe80::1", 4403 },
        { u"[fe80::1]x", u"fe80::1", 4403 },
        { u"[::1]:abc", u"::1", 4403 },
        { u"[]:4404", u"", 4404 },
        { u"fe80::1", u"fe80::1", 4403 },
        { u"[fe80::1", u"[fe80::1", 4403 },
        // missing and bad ports
        { u"192.168.1.20:", u"192.168.1.20", 4403 },
        { u"192.168.1.20:abc", u"192.168.1.20", 4403 },
        { u"192.168.1.20:44o3", u"192.168.1.20", 4403 },
        { u"192.168.1.20:4.5", u"192.168.1.20", 4403 },
        // numbers outside the TCP range are kept so that the connect fails on them
        { u"192.168.1.20:0", u"192.168.1.20", 0 },
        { u"192.168.1.20:-1", u"192.168.1.20", -1 },
        { u"192.168.1.20:70000", u"192.168.1.20", 70000 },
        { u"192.168.1.20:99999999999", u"192.168.1.20", maxInt },
        { u"192.168.1.20:123456789012345678901234567890", u"192.168.1.20", maxInt },
        { u"192.168.1.20:-99999999999", u"192.168.1.20", minInt },
        // a colon first, or several colons: the whole text is the host
        { u":4404", u":4404", 4403 },
        { u"a:b:c", u"a:b:c", 4403 },
        { u"", u"", 4403 },
    };

    TEST(SplitHostPort, ReadsHostAndPort)
    {
        for (const auto& c : splitCases) {
            SCOPED_TRACE(QString::fromUtf16(c.address).toStdString());
            const HostPort result = splitHostPort(QString::fromUtf16(c.address));
            EXPECT_EQ(result.host, QString::fromUtf16(c.host));
            EXPECT_EQ(result.port, c.port);
        }
    }

    TEST(EndpointKind, IsStoredByName)
    {
        // These names are the stored form, so changing one would make endpoints saved under the
        // old name unreadable.
        const std::pair<EndpointKind, const char16_t*> names[] = {
            { EndpointKind::ble, u"ble" },
            { EndpointKind::tcp, u"tcp" },
            { EndpointKind::serial, u"serial" },
        };
        for (const auto& [kind, name] : names) {
            SCOPED_TRACE(QString::fromUtf16(name).toStdString());
            EXPECT_EQ(endpointKindName(kind), QString::fromUtf16(name));
            // Reading the name back must give the same kind, so the two functions have to be
            // changed together.
            EXPECT_EQ(endpointKindFromName(QString::fromUtf16(name)), kind);
        }
        // Matching is exact: another case, a trailing blank or a synonym gives no kind at all
        // rather than a guess.
        for (const auto* bad : { u"", u"BLE", u"usb", u"tcp ", u"bluetooth" }) {
            SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
            EXPECT_EQ(endpointKindFromName(QString::fromUtf16(bad)), std::nullopt);
        }
    }

    TEST(Endpoint, TitleIsKindLabelAndNameOrAddress)
    {
        // The label is not the stored name: a serial endpoint is shown as USB. An empty name
        // counts as no name, so the title falls back to the address.
        const std::pair<Endpoint, const char16_t*> cases[] = {
            { Endpoint(EndpointKind::ble, u"AA-BB"_s, u"Meshtastic 1a2b"_s),
                u"BLE Meshtastic 1a2b" },
            { Endpoint(EndpointKind::ble, u"AA-BB"_s, u""_s), u"BLE AA-BB" },
            { Endpoint(EndpointKind::serial, u"/dev/ttyUSB0"_s, u"CP2102 USB to UART"_s),
                u"USB CP2102 USB to UART" },
            { Endpoint(EndpointKind::serial, u"/dev/ttyACM0"_s), u"USB /dev/ttyACM0" },
            { Endpoint(EndpointKind::tcp, u"192.168.1.20:4403"_s), u"TCP 192.168.1.20:4403" },
            { Endpoint(EndpointKind::tcp, u"[fe80::1]:4403"_s, u"База"_s), u"TCP База" },
        };
        for (const auto& [endpoint, title] : cases) {
            SCOPED_TRACE(endpoint.address().toStdString());
            EXPECT_EQ(endpoint.title(), QString::fromUtf16(title));
            const RadioTarget target = endpoint.toTarget();
            EXPECT_EQ(target.title(), QString::fromUtf16(title));
            // The target keeps the endpoint it was made from, so an equal one can be read back
            // from it.
            EXPECT_EQ(target.endpoint(), endpoint);
        }
    }

    TEST(RadioTarget, BuildsANewTcpTransportForEveryAttempt)
    {
        // Declared before the target and the transports, so it is destroyed after them.
        VirtualClock clock;
        const RadioTarget target
            = Endpoint(EndpointKind::tcp, u"radio.local:4403"_s).toTarget(clock);
        const auto first = target.create([](const QString&) {});
        // The callback is optional: both ways of calling create must give a usable transport.
        const auto second = target.create();
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        // Both transports are still held here, so different pointers really mean two objects and
        // not one address used twice.
        EXPECT_NE(first.get(), second.get());
        for (const auto* transport : { first.get(), second.get() }) {
            // The target hands out the base type; the cast shows which transport was chosen and
            // gives access to the host and port it was built with.
            const auto* tcp = dynamic_cast<const TcpTransport*>(transport);
            ASSERT_NE(tcp, nullptr);
            EXPECT_EQ(tcp->host(), u"radio.local"_s);
            EXPECT_EQ(tcp->port(), 4403);
            EXPECT_FALSE(tcp->isClosed());
        }
    }

    TEST(RadioTarget, TcpTransportReachesTheAddress)
    {
        QTcpServer server;
        // No port is given, so the system picks a free one; the address below is then built from
        // serverPort().
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        const Endpoint endpoint(EndpointKind::tcp, u"127.0.0.1:%1"_s.arg(server.serverPort()));
        const auto transport = endpoint.toTarget().create();
        const auto outcome = test::runTask(transport->connect());
        // The outcome has to be finished before its error says anything: a task that never ended
        // could have an empty error as well.
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.error);
        // The server learns of the connection through its own event loop, possibly after the
        // client's connect is done, so this waits instead of checking once.
        EXPECT_TRUE(test::waitUntil([&] { return server.hasPendingConnections(); }));
        test::runTask(transport->close());
    }

    TEST(RadioTarget, PortOutsideTheTcpRangeFailsTheConnect)
    {
        // splitHostPort lets all four through: 0, 70000 and -4403 as they are, and 99999999999 as
        // the largest int. The connect is therefore the step that must reject them.
        for (const auto* address :
            { u"127.0.0.1:0", u"127.0.0.1:70000", u"127.0.0.1:-4403", u"127.0.0.1:99999999999" }) {
            SCOPED_TRACE(QString::fromUtf16(address).toStdString());
            const auto transport
                = Endpoint(EndpointKind::tcp, QString::fromUtf16(address)).toTarget().create();
            const auto outcome = test::runTask(transport->connect());
            ASSERT_TRUE(outcome.finished);
            // Must be fatal: rethrowing an empty exception_ptr in the next line is undefined
            // behaviour.
            ASSERT_TRUE(outcome.error);
            EXPECT_THROW(std::rethrow_exception(outcome.error), TransportError);
        }
    }

    TEST(RadioTarget, SerialTargetBuildsAFreshTransportForThePort)
    {
        const RadioTarget target
            = Endpoint(EndpointKind::serial, u"/dev/ttyUSB0"_s, u"CP2102 USB to UART"_s).toTarget();
        EXPECT_EQ(target.title(), u"USB CP2102 USB to UART"_s);
        const auto first = target.create();
        const auto second = target.create();
        ASSERT_NE(first.get(), second.get());
        for (const auto* transport : { first.get(), second.get() }) {
            const auto* serial = dynamic_cast<const SerialTransport*>(transport);
            ASSERT_NE(serial, nullptr);
            // A serial address is a device path and is passed on whole, with no splitting at
            // colons. The endpoint's name becomes the port title, and the subtitle stays empty
            // because an endpoint has nothing to fill it with.
            EXPECT_EQ(serial->port().path, u"/dev/ttyUSB0"_s);
            EXPECT_EQ(serial->port().title, u"CP2102 USB to UART"_s);
            EXPECT_TRUE(serial->port().subtitle.isEmpty());
            EXPECT_EQ(serial->baudRate(), 115200);
        }
    }

    TEST(RadioTarget, BleTargetBuildsAFreshTransportThatJournalsThroughTheSession)
    {
        // The colons belong to the device address here; unlike a TCP address, it must not be split
        // into host and port.
        const RadioTarget target
            = Endpoint(EndpointKind::ble, u"AA:BB:CC:DD:EE:01"_s, u"Meshtastic_ab01"_s).toTarget();
        EXPECT_EQ(target.title(), u"BLE Meshtastic_ab01"_s);
        const auto first = target.create([](const QString&) {});
        const auto second = target.create([](const QString&) {});
        ASSERT_NE(first.get(), second.get());
        const auto* ble = dynamic_cast<const BleTransport*>(first.get());
        ASSERT_NE(ble, nullptr);
        // The description carries both the name and the address, while the title shows the name
        // alone.
        EXPECT_EQ(ble->description(), u"BLE Meshtastic_ab01 (AA:BB:CC:DD:EE:01)"_s);
    }

} // namespace
} // namespace korvane
