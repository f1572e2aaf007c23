#include "core/transport/native_dns_sd_browser.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    // A service type of this test's own, so that the adverts of other tests running at the same
    // time against the same avahi-daemon neither count here nor get crowded out.
    const QString serviceType = u"_korvane-cost._tcp"_s;

    // What the process holds: its threads and its open descriptors.
    struct ProcessCost {
        int threads = 0;
        int descriptors = 0;
    };

    ProcessCost processCost()
    {
        auto count = [](const char* folder) {
            int entries = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
                ++entries;
            return entries;
        };
        return { count("/proc/self/task"), count("/proc/self/fd") };
    }

    bool resolvedToAnAddress(const DnsSdService& service)
    {
        return service.port == 4403 && service.addresses.contains(QHostAddress(u"127.0.0.1"_s))
            && service.txt && service.txt->value("shortname").startsWith('R');
    }

    // A LAN full of radios must not cost the process a thread and a handful of descriptors per
    // radio (with Avahi, each running lookup has its own): the cost stays flat once the services
    // outnumber the lookups that run at once, and more services than are kept change nothing.
    // Against the avahi-daemon that scripts/test starts on a private system bus.
    TEST(NativeDnsSdBrowserAvahiTest, CostStaysFlatWithManyAnnouncedServices)
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
            GTEST_SKIP() << "DBUS_SYSTEM_BUS_ADDRESS is not set: the avahi test service runs only "
                            "under scripts/test";

        // One shell starts a publisher per service and stops them all, by their ids, when told.
        const int announced = NativeDnsSdBrowser::maxServices + 8;
        QProcess publishers;
        publishers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        publishers.start(u"sh"_s,
            { u"-c"_s, uR"sh(pids=""
trap 'kill $pids 2>/dev/null; exit 0' TERM
i=1
while [ "$i" -le "$1" ]; do
  avahi-publish-service "Radio $i" "$2" 4403 "shortname=R$i" >/dev/null 2>&1 &
  pids="$pids $!"
  i=$((i + 1))
done
wait)sh"_s,
                u"sh"_s, QString::number(announced), serviceType });
        ASSERT_TRUE(publishers.waitForStarted(5000));
        auto stopPublishers = qScopeGuard([&] {
            publishers.terminate();
            if (!publishers.waitForFinished(5000))
                publishers.kill();
        });

        const ProcessCost before = processCost();
        ProcessCost peak = before;
        auto sample = [&] {
            const ProcessCost now = processCost();
            peak.threads = std::max(peak.threads, now.threads);
            peak.descriptors = std::max(peak.descriptors, now.descriptors);
        };
        QTimer sampler;
        sampler.callOnTimeout(sample);
        sampler.start(5);

        NativeDnsSdBrowser browser;
        QObject::connect(&browser, &DnsSdBrowser::servicesChanged, sample);
        const test::TaskOutcome started = test::runTask(browser.start(serviceType));
        ASSERT_EQ(test::errorText(started), u"<no error>"_s);

        auto resolvedCount = [&] {
            const QList<DnsSdService> services = browser.services();
            return std::count_if(services.begin(), services.end(), resolvedToAnAddress);
        };
        EXPECT_TRUE(test::waitUntil(
            [&] { return resolvedCount() == NativeDnsSdBrowser::maxServices; }, 30s))
            << "services: " << browser.services().size() << ", resolved: " << resolvedCount();
        // Every answered lookup is let go; only the browse itself stays.
        test::waitUntil([&] { return processCost().threads <= before.threads + 1; }, 10s);
        sampler.stop();
        const ProcessCost after = processCost();
        EXPECT_EQ(browser.services().size(), NativeDnsSdBrowser::maxServices);

        const std::string figures = "announced " + std::to_string(announced) + ", kept "
            + std::to_string(browser.services().size()) + "; threads "
            + std::to_string(before.threads) + " before, " + std::to_string(peak.threads)
            + " at most, " + std::to_string(after.threads) + " after; descriptors "
            + std::to_string(before.descriptors) + " before, " + std::to_string(peak.descriptors)
            + " at most, " + std::to_string(after.descriptors) + " after";
        std::cout << "[ COST     ] " << figures << std::endl;
        ::testing::Test::RecordProperty("cost", figures);

        // The browse and at most maxRunning lookups, each a thread and a few descriptors.
        const int operations = NativeDnsSdBrowser::maxRunning + 1;
        EXPECT_LE(peak.threads - before.threads, operations + 1) << figures;
        EXPECT_LE(peak.descriptors - before.descriptors, 6 * operations + 4) << figures;
        EXPECT_LE(after.threads - before.threads, 1) << figures;
        EXPECT_LE(after.descriptors - before.descriptors, 6) << figures;

        EXPECT_EQ(test::errorText(test::runTask(browser.stop())), u"<no error>"_s);
    }

} // namespace
} // namespace korvane
