#include "core/transport/net_discovery.h"

#include "core/transport/transport_error.h"

#include "support/fake_dns_sd_browser.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using Txt = std::optional<QMap<QByteArray, QByteArray>>;

    TEST(NetDiscoveryTest, DiscoveryNameFromTxtServiceNameOrAddress)
    {
        struct Case {
            const char* name;
            Txt txt;
            QString serviceName;
            QString expected;
        };
        const Case cases[] = {
            { "short name and id", Txt({ { "shortname", "Base" }, { "id", "!a1b2c3d4" } }), {},
                u"Base_c3d4"_s },
            { "id alone", Txt({ { "id", "!a1b2c3d4" } }), u"Радио"_s, u"c3d4"_s },
            { "short name alone", Txt({ { "shortname", "Base" } }), {}, u"Base"_s },
            { "values are trimmed", Txt({ { "shortname", "  Base " }, { "id", " !a1b2c3d4\t" } }),
                {}, u"Base_c3d4"_s },
            { "id of 4 characters is ignored", Txt({ { "id", "abcd" } }), u"  Радио 1  "_s,
                u"Радио 1"_s },
            { "no TXT record", std::nullopt, u" Радио 1 "_s, u"Радио 1"_s },
            { "nothing usable", Txt({ { "shortname", "  " }, { "id", "abcd" } }), u"   "_s,
                u"192.168.1.20:4403"_s },
            { "invalid UTF-8 becomes U+FFFD",
                Txt({ { "shortname", "B\xff" }, { "id", "!1234\xfe\xfd" } }), {},
                u"B\uFFFD_34\uFFFD\uFFFD"_s },
            { "last characters are whole characters",
                Txt({ { "id", QByteArray("!0000") + QString(u"ab😀c"_s).toUtf8() } }), {},
                u"ab😀c"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(NetDiscovery::discoveryName(u"192.168.1.20"_s, 4403, c.serviceName, c.txt),
                c.expected);
        }
    }

    TEST(NetDiscoveryTest, NodeForPrefersIPv4AndDropsTheTrailingDot)
    {
        struct Case {
            const char* name;
            DnsSdService service;
            std::optional<NetNode> expected;
        };
        const Txt txt({ { "shortname", "Base" }, { "id", "!a1b2c3d4" } });
        const Case cases[] = {
            { "IPv4 address over host name",
                { u"Base radio"_s, u"radio.local."_s, 4403, { QHostAddress(u"192.168.1.20"_s) },
                    txt },
                NetNode { u"Base_c3d4"_s, u"192.168.1.20"_s, 4403 } },
            { "first IPv4 address even after an IPv6 one",
                { u"r"_s, u"radio.local."_s, 4403,
                    { QHostAddress(u"fe80::1"_s), QHostAddress(u"10.0.0.7"_s),
                        QHostAddress(u"10.0.0.8"_s) },
                    txt },
                NetNode { u"Base_c3d4"_s, u"10.0.0.7"_s, 4403 } },
            { "host name without its dot when there is no IPv4 address",
                { u"r"_s, u"radio.local."_s, 4404, { QHostAddress(u"fe80::1"_s) }, txt },
                NetNode { u"Base_c3d4"_s, u"radio.local"_s, 4404 } },
            { "name falls back to host and port", { {}, u"radio.local."_s, 4403, {}, std::nullopt },
                NetNode { u"radio.local:4403"_s, u"radio.local"_s, 4403 } },
            { "no port yet", { u"r"_s, u"radio.local."_s, std::nullopt, {}, txt }, std::nullopt },
            { "port 0", { u"r"_s, u"radio.local."_s, 0, {}, txt }, std::nullopt },
            { "no host", { u"r"_s, {}, 4403, {}, txt }, std::nullopt },
            { "host of a dot only", { u"r"_s, u"."_s, 4403, {}, txt }, std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(NetDiscovery::nodeFor(c.service), c.expected);
        }
    }

    TEST(NetDiscoveryTest, AddressBracketsIPv6)
    {
        EXPECT_EQ((NetNode { {}, u"fe80::1"_s, 4403 }.address()), u"[fe80::1]:4403"_s);
        EXPECT_EQ((NetNode { {}, u"192.168.1.20"_s, 4403 }.address()), u"192.168.1.20:4403"_s);
        EXPECT_EQ((NetNode { {}, u"radio.local"_s, 4403 }.address()), u"radio.local:4403"_s);
    }

    TEST(NetDiscoveryTest, PercentSignsInAnAnnouncedHostStayText)
    {
        // A crafted name on the LAN must not move the port into the host or the host elsewhere.
        struct Case {
            QString host;
            QString address;
        };
        const Case cases[] = {
            { u"radio%1.local"_s, u"radio%1.local:4403"_s },
            { u"%2.local"_s, u"%2.local:4403"_s },
            { u"fe80::1%2"_s, u"[fe80::1%2]:4403"_s },
            { u"r%L1%%1"_s, u"r%L1%%1:4403"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.host.toStdString());
            EXPECT_EQ(
                NetNode({ {}, c.host, 4403 }).address().toStdString(), c.address.toStdString());
            const DnsSdService service { {}, c.host + u'.', 4403, {}, std::nullopt };
            const std::optional<NetNode> node = NetDiscovery::nodeFor(service);
            ASSERT_TRUE(node);
            EXPECT_EQ(node->host.toStdString(), c.host.toStdString());
            // With nothing else to go by, the name is the host and port as well.
            EXPECT_EQ(node->name.toStdString(), (c.host + u":4403"_s).toStdString());
        }
    }

    // Runs a task that must succeed.
    void runNow(QCoro::Task<void> task)
    {
        const test::TaskOutcome outcome = test::runTask(std::move(task));
        ASSERT_TRUE(outcome.finished);
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    }

    class NetDiscoveryBrowseTest : public ::testing::Test {
    protected:
        NetDiscovery discovery { [this] {
            auto browser = std::make_unique<test::FakeDnsSdBrowser>();
            browser->failWith = failWith;
            browsers.append(browser.get());
            return browser;
        } };
        QList<test::FakeDnsSdBrowser*> browsers;
        QString failWith;
        QList<QList<NetNode>> reports;
        NetDiscovery::NodesCallback record
            = [this](const QList<NetNode>& nodes) { reports.append(nodes); };
    };

    TEST_F(NetDiscoveryBrowseTest, ReportsACompleteListOnStartAndOnEveryChange)
    {
        runNow(discovery.start(record));
        ASSERT_EQ(browsers.size(), 1);
        EXPECT_TRUE(discovery.isRunning());
        EXPECT_EQ(browsers[0]->startedTypes, QStringList { u"_meshtastic._tcp"_s });
        EXPECT_EQ(reports, (QList<QList<NetNode>> { {} }));

        const Txt txt({ { "shortname", "Base" }, { "id", "!a1b2c3d4" } });
        browsers[0]->setServices({
            { u"Base"_s, u"base.local."_s, 4403, { QHostAddress(u"192.168.1.20"_s) }, txt },
            { u"Unresolved"_s, {}, std::nullopt, {}, std::nullopt },
            { u"Other"_s, u"other.local."_s, 4403, {}, std::nullopt },
        });
        ASSERT_EQ(reports.size(), 2);
        EXPECT_EQ(reports.last(),
            (QList<NetNode> { { u"Base_c3d4"_s, u"192.168.1.20"_s, 4403 },
                { u"Other"_s, u"other.local"_s, 4403 } }));

        browsers[0]->setServices({});
        EXPECT_EQ(reports.last(), QList<NetNode>());
    }

    TEST_F(NetDiscoveryBrowseTest, SecondStartKeepsTheFirstBrowseAndCallback)
    {
        runNow(discovery.start(record));
        int otherCalls = 0;
        runNow(discovery.start([&](const QList<NetNode>&) { ++otherCalls; }));
        EXPECT_EQ(browsers.size(), 1);
        browsers[0]->setServices({ { u"A"_s, u"a.local."_s, 4403, {}, std::nullopt } });
        EXPECT_EQ(otherCalls, 0);
        EXPECT_EQ(reports.size(), 2);
    }

    TEST_F(NetDiscoveryBrowseTest, StopForgetsTheBrowseAndStopsIt)
    {
        runNow(discovery.start(record));
        QPointer<test::FakeDnsSdBrowser> browser = browsers[0];
        auto stop = discovery.stop();
        EXPECT_FALSE(discovery.isRunning());
        runNow(std::move(stop));
        EXPECT_TRUE(browser.isNull()); // released after stopping
        runNow(discovery.stop()); // nothing to stop
        runNow(discovery.start(record));
        EXPECT_EQ(browsers.size(), 2);
        EXPECT_TRUE(discovery.isRunning());
    }

    TEST_F(NetDiscoveryBrowseTest, FailedStartLeavesNoBrowse)
    {
        failWith = u"Поиск в сети не запущен: ошибка DNS-SD -65537"_s;
        QString error;
        try {
            runNow(discovery.start(record));
        } catch (const TransportError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, failWith);
        EXPECT_FALSE(discovery.isRunning());
        EXPECT_TRUE(reports.isEmpty());
        failWith.clear();
        runNow(discovery.start(record));
        EXPECT_TRUE(discovery.isRunning());
    }

    // Against the avahi-daemon that scripts/test starts on a private system bus.
    TEST(NetDiscoveryAvahiTest, FindsAPublishedRadioWithItsTxtValues)
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
            GTEST_SKIP() << "DBUS_SYSTEM_BUS_ADDRESS is not set: the avahi test service runs only "
                            "under scripts/test";

        QProcess publisher;
        publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        publisher.start(u"avahi-publish-service"_s,
            { u"Probe Node"_s, u"_meshtastic._tcp"_s, u"4403"_s, u"shortname=ABCD"_s,
                u"id=!1234abcd"_s });
        ASSERT_TRUE(publisher.waitForStarted(5000));

        NetDiscovery discovery;
        QList<NetNode> latest;
        int reports = 0;
        QString startError;
        try {
            runNow(discovery.start([&](const QList<NetNode>& nodes) {
                latest = nodes;
                ++reports;
            }));
        } catch (const TransportError& e) {
            startError = e.message();
        }
        ASSERT_EQ(startError, QString());
        EXPECT_TRUE(discovery.isRunning());

        const NetNode expected { u"ABCD_abcd"_s, u"127.0.0.1"_s, 4403 };
        EXPECT_TRUE(test::waitUntil([&] { return latest.contains(expected); }, 20s))
            << "nodes seen: " << latest.size() << ", first: "
            << (latest.isEmpty() ? std::string()
                                 : latest.first().name.toStdString() + " "
                           + latest.first().address().toStdString());

        // Withdrawing the advert removes the node.
        publisher.terminate();
        EXPECT_TRUE(publisher.waitForFinished(5000));
        EXPECT_TRUE(test::waitUntil([&] { return !latest.contains(expected); }, 20s));

        const int before = reports;
        runNow(discovery.stop());
        EXPECT_FALSE(discovery.isRunning());
        test::waitUntil([] { return false; }, 50ms);
        EXPECT_EQ(reports, before);
    }

    // The D-Bus client library keeps its first system-bus connection for the whole process, so
    // the unreachable daemon is shown in a child process of this test binary.
    TEST(NetDiscoveryAvahiTest, StartFailsClearlyWhenTheDaemonCannotBeReached)
    {
        if (!test::isChildRun()) {
            const test::ChildRun child = test::runInChild(
                { { u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path=/nonexistent/korvane-test-bus"_s } });
            ASSERT_TRUE(child.finished);
            EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
            return;
        }

        NetDiscovery discovery;
        const test::TaskOutcome outcome
            = test::runTask(discovery.start([](const QList<NetNode>&) {}));
        ASSERT_TRUE(outcome.finished);
        QString error;
        try {
            if (outcome.error)
                std::rethrow_exception(outcome.error);
        } catch (const TransportError& e) {
            error = e.message();
        }
        // The page puts "Поиск в сети: " before it; the text itself says what to do.
        EXPECT_EQ(error,
            u"служба avahi-daemon не отвечает — запустите её или введите адрес ноды в поле "
            u"ниже"_s);
        EXPECT_FALSE(discovery.isRunning());
    }

} // namespace
} // namespace korvane
