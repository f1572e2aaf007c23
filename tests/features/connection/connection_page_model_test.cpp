#include "features/connection/connection_page_model.h"

#include "app/core_providers.h"
#include "app/link_level.h"
#include "app/platform_services.h"
#include "app/radio_stats_provider.h"
#include "app/radio_handler.h"
#include "core/radio/radio_session.h"
#include "core/transport/ble_transport.h"
#include "data/database/app_database.h"

#include "../../app/app_fixture.h"
#include "support/fake_ble_scanner.h"
#include "support/fake_dns_sd_browser.h"
#include "support/fake_radio.h"
#include "support/fake_serial_port_source.h"
#include "support/pty_pair.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QPointer>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::resultOf;
    using test::waitUntil;
    using Row = ConnectionRowModel::Row;

    constexpr quint32 ownNum = 0x1234abcd;

    // A page model over a container with the application's own writer and the fake platform;
    // the DNS-SD browses it makes are kept reachable.
    class ConnectionPageModelTest : public test::AppFixture {
    protected:
        ConnectionPageModelTest()
        {
            realWriter = true;
            platform.services->registerDnsSd([this] {
                auto browser = std::make_unique<test::FakeDnsSdBrowser>();
                browser->failWith = browseFailure;
                browser->setServices(services);
                browsers << browser.get();
                return browser;
            });
            makeContainer();
            EXPECT_TRUE(test::runTask(prepareNodeDb(*container)).finished);
        }
        // A batch of the radio's messages may still be in the packet router when a case ends: it
        // reads the fixture's clock and key store, which must outlive it. A serial listing may
        // still run on a worker thread after its page closed; the fake port table it reads must
        // outlive it too.
        ~ConnectionPageModelTest() override
        {
            if (RadioHandler* handler = RadioHandler::of(*session()))
                EXPECT_TRUE(waitUntil([handler] { return !handler->isBusy(); }));
            QThreadPool::globalInstance()->waitForDone();
        }

        std::unique_ptr<ConnectionPageModel> openPage()
        {
            return std::make_unique<ConnectionPageModel>(*container);
        }
        std::shared_ptr<RadioSession> session() { return container->read(radioProvider); }
        test::FakeBleScanner& scanner() { return *platform.bleScanner; }

        static QStringList titles(const ConnectionRowModel& model)
        {
            QStringList out;
            for (const Row& row : model.rows())
                out << row.title;
            return out;
        }
        static QStringList subtitles(const ConnectionRowModel& model)
        {
            QStringList out;
            for (const Row& row : model.rows())
                out << row.subtitle;
            return out;
        }

        QString browseFailure;
        QList<DnsSdService> services;
        QList<QPointer<test::FakeDnsSdBrowser>> browsers;
    };

    // Typing the radio's address walks the card through the handshake to ready; the recent list
    // gains the row from the application database; Отключить returns to idle and Подключить
    // connects again.
    TEST_F(ConnectionPageModelTest, StatusCardFollowsTheSessionFromTheHostField)
    {
        FakeRadio radio;
        radio.node().addNeighbours(3);
        const auto page = openPage();
        EXPECT_EQ(page->title(), u"не подключено"_s);
        EXPECT_FALSE(page->hasTarget());
        EXPECT_EQ(page->subtitle(), QString());
        EXPECT_FALSE(page->canConnect());
        EXPECT_FALSE(page->canDisconnect());
        EXPECT_FALSE(page->hasStats());
        EXPECT_EQ(page->connectedForText(), u"—"_s);

        QStringList seen;
        QObject::connect(page.get(), &ConnectionPageModel::statusChanged, [&] {
            if (seen.isEmpty() || seen.constLast() != page->stateName())
                seen << page->stateName();
        });
        const QString address = u"127.0.0.1:%1"_s.arg(radio.port());
        page->connectTcp(u"  "_s + address + u" "_s);
        ASSERT_TRUE(waitUntil(
            [&] { return page->stateName() == u"ready"_s && page->nodeCountText() == u"3"_s; }));
        // The session first drops any link quietly, which it reports as idle.
        EXPECT_EQ(seen,
            (QStringList {
                u"idle"_s, u"connecting"_s, u"configuring"_s, u"loadingNodes"_s, u"ready"_s }));
        EXPECT_EQ(page->title(), u"TCP "_s + address);
        EXPECT_EQ(page->subtitle(), u"!1234abcd · на связи"_s);
        EXPECT_EQ(page->stateColor(), QColor::fromRgba(0xFF34A853));
        EXPECT_TRUE(page->canDisconnect());
        EXPECT_FALSE(page->canConnect());
        EXPECT_EQ(page->nodeCountText(), u"3"_s);
        EXPECT_EQ(page->channelsText(), u"2"_s);
        EXPECT_NE(page->packetsText(), u"0"_s);
        EXPECT_EQ(page->disconnectsText(), u"0"_s);
        EXPECT_EQ(page->connectedForText(), u"0с"_s);

        // The repaint timer moves the durations on without any session event.
        QStringList repainted;
        QObject::connect(page.get(), &ConnectionPageModel::metricsChanged,
            [&] { repainted << page->connectedForText(); });
        // Second by second, as time passes (one move of 65 s would be one missed-period tick).
        for (int second = 0; second < 65; ++second)
            advance(1s);
        EXPECT_EQ(page->connectedForText(), u"1м 5с"_s);
        EXPECT_GE(repainted.size(), 60);

        ASSERT_TRUE(waitUntil([&] { return page->recent()->rowCount() == 1; }));
        EXPECT_EQ(titles(*page->recent()), QStringList { address });
        EXPECT_EQ(subtitles(*page->recent()), QStringList { u"TCP\n!1234abcd"_s });

        page->disconnectRadio();
        ASSERT_TRUE(waitUntil([&] { return page->stateName() == u"idle"_s; }));
        EXPECT_EQ(page->title(), u"TCP "_s + address);
        EXPECT_EQ(page->subtitle(), u"не подключено"_s);
        EXPECT_TRUE(page->canConnect());
        EXPECT_FALSE(page->canDisconnect());
        EXPECT_EQ(page->connectedForText(), u"—"_s);

        page->reconnect();
        ASSERT_TRUE(waitUntil([&] { return page->stateName() == u"ready"_s; }));
    }

    // A page another tab keeps follows neither the statistics, which read every node again after
    // each text the mesh sends, nor the clock. Shown again it has the figures it had until the
    // new reading comes, then those of the rows as they are.
    TEST_F(ConnectionPageModelTest, AHiddenPageFollowsNeitherTheStatisticsNorTheClock)
    {
        FakeRadio radio;
        radio.node().addNeighbours(3);
        connectToRadio(radio);
        const auto page = openPage();
        ASSERT_TRUE(waitUntil([&] { return page->nodeCountText() == u"3"_s; }));
        EXPECT_TRUE(page->isShown());
        int stats = 0;
        int metrics = 0;
        QObject::connect(page.get(), &ConnectionPageModel::statsChanged, [&] { ++stats; });
        QObject::connect(page.get(), &ConnectionPageModel::metricsChanged, [&] { ++metrics; });

        page->setShown(false);
        ASSERT_TRUE(waitUntil([&] { return !container->isBuilt(radioStatsProvider); }));
        resultOf(database()->database().insert(NodesTable(),
            NodesCompanion::insert({ .num = 0x0badcafe, .longName = u"Новая"_s, .onRadio = true })));
        advance(3s);
        EXPECT_EQ(stats, 0);
        EXPECT_EQ(metrics, 0);
        EXPECT_EQ(page->nodeCountText(), u"3"_s);

        page->setShown(true);
        EXPECT_TRUE(page->hasStats());
        EXPECT_EQ(page->nodeCountText(), u"3"_s);
        EXPECT_EQ(metrics, 1);
        ASSERT_TRUE(waitUntil([&] { return page->nodeCountText() == u"4"_s; }));
        EXPECT_EQ(stats, 1);
        advance(1s);
        EXPECT_GE(metrics, 2);
    }

    TEST(ConnectionPageTexts, HostFieldAddresses)
    {
        const QString longText(10 * 1024, u'x');
        const struct {
            QString typed;
            std::optional<QString> address;
        } cases[] = {
            { u""_s, std::nullopt },
            { u"   "_s, std::nullopt },
            { u"10.0.0.5"_s, u"10.0.0.5:4403"_s },
            { u"10.0.0.5:4000"_s, u"10.0.0.5:4000"_s },
            { u"host:abc"_s, u"host:4403"_s },
            { u"[::1]:4403"_s, u"[::1]:4403"_s },
            { u"[fe80::1]:4000"_s, u"[fe80::1]:4000"_s },
            { u"a:b:c"_s, u"[a:b:c]:4403"_s },
            { u"radio.local:99999"_s, u"radio.local:99999"_s },
            { u"<b>x</b>"_s, u"<b>x</b>:4403"_s },
            { longText, longText + u":4403"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.left(40).toStdString());
            EXPECT_EQ(ConnectionPageModel::tcpAddressOf(c.typed), c.address);
        }
    }

    TEST(ConnectionPageTexts, StatesPercentagesAndBattery)
    {
        EXPECT_EQ(radioStateText(RadioState::idle), u"не подключено"_s);
        EXPECT_EQ(radioStateText(RadioState::waitingReconnect), u"ожидание переподключения"_s);
        EXPECT_EQ(radioStateColor(RadioState::loadingNodes),
            QColor::fromRgba(0xFFF29900));
        EXPECT_EQ(radioStateColor(RadioState::waitingReconnect),
            QColor::fromRgba(0xFFD93025));
        EXPECT_EQ(
            radioStateColor(RadioState::idle), QColor::fromRgba(0xFF9AA0A6));
        EXPECT_EQ(ConnectionPageModel::percentText(std::nullopt), u"—"_s);
        EXPECT_EQ(ConnectionPageModel::percentText(12.25), u"12.3%"_s);
        EXPECT_EQ(ConnectionPageModel::percentText(0.0), u"0.0%"_s);
        EXPECT_EQ(ConnectionPageModel::batteryTextOf(std::nullopt), u"—"_s);
        EXPECT_EQ(ConnectionPageModel::batteryTextOf(100), u"100%"_s);
        EXPECT_EQ(ConnectionPageModel::batteryTextOf(101), u"Сеть"_s);
    }

    TEST(ConnectionPageTexts, RecentRowsScanRowsAndNetworkRows)
    {
        const struct {
            RecentConnection::Fields fields;
            QString title;
            QString subtitle;
            QString icon;
        } cases[] = {
            { { u"tcp"_s, u"10.0.0.5:4403"_s, u"Дача"_s, 0xab, {} }, u"Дача"_s,
                u"TCP · 10.0.0.5:4403\n!000000ab"_s, u"wifi"_s },
            { { u"tcp"_s, u"10.0.0.5:4403"_s, u""_s, std::nullopt, {} }, u"10.0.0.5:4403"_s,
                u"TCP"_s, u"wifi"_s },
            { { u"ble"_s, u"AA:BB"_s, u"<i>M</i>"_s, std::nullopt, {} }, u"<i>M</i>"_s,
                u"BLE · AA:BB"_s, u"bluetooth"_s },
            { { u"serial"_s, u"/dev/ttyUSB0"_s, u""_s, std::nullopt, {} }, u"/dev/ttyUSB0"_s,
                u"USB"_s, u"usb"_s },
            { { u"lora"_s, u"x"_s, u""_s, std::nullopt, {} }, u"x"_s, u"lora"_s,
                u"help_outline"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.fields.kind.toStdString());
            const Row row = ConnectionPageModel::recentRow(RecentConnection(c.fields));
            EXPECT_EQ(row.title, c.title);
            EXPECT_EQ(row.subtitle, c.subtitle);
            EXPECT_EQ(row.icon, c.icon);
        }

        const Row named = ConnectionPageModel::bleRow({ u"AA:01"_s, u"Meshtastic_ab01"_s, -70 });
        EXPECT_EQ(named.title, u"Meshtastic_ab01"_s);
        EXPECT_EQ(named.subtitle, u"AA:01 · RSSI -70"_s);
        EXPECT_EQ(named.endpoint, Endpoint(EndpointKind::ble, u"AA:01"_s, u"Meshtastic_ab01"_s));
        for (const std::optional<QString>& name :
            { std::optional<QString>(), std::optional(u""_s) }) {
            const Row bare = ConnectionPageModel::bleRow({ u"AA:02"_s, name, std::nullopt });
            EXPECT_EQ(bare.title, u"AA:02"_s);
            EXPECT_EQ(bare.subtitle, u"AA:02 · RSSI ?"_s);
            EXPECT_EQ(bare.endpoint, Endpoint(EndpointKind::ble, u"AA:02"_s, u"AA:02"_s));
        }

        const Row v6 = ConnectionPageModel::netRow({ u"BASE_abcd"_s, u"fe80::1"_s, 4403 });
        EXPECT_EQ(v6.subtitle, u"[fe80::1]:4403"_s);
        EXPECT_EQ(v6.endpoint, Endpoint(EndpointKind::tcp, u"[fe80::1]:4403"_s, u"BASE_abcd"_s));
    }

    // "Забыть" removes only that kind and address; the switches write their settings.
    TEST_F(ConnectionPageModelTest, ForgetAndTheTwoSwitches)
    {
        for (const auto& [kind, address] : { std::pair(u"tcp"_s, u"10.0.0.5:4403"_s),
                 std::pair(u"ble"_s, u"10.0.0.5:4403"_s), std::pair(u"tcp"_s, u"10.0.0.6:4403"_s) })
            resultOf(appDb()->touchRecent(kind, address, QString(), std::nullopt));
        const auto page = openPage();
        ASSERT_TRUE(waitUntil([&] { return page->recent()->rowCount() == 3; }));
        page->forgetRecent(u"ble\n10.0.0.5:4403"_s);
        ASSERT_TRUE(waitUntil([&] { return page->recent()->rowCount() == 2; }));
        EXPECT_EQ(subtitles(*page->recent()), (QStringList { u"TCP"_s, u"TCP"_s }));

        EXPECT_TRUE(page->autoConnect());
        page->setAutoConnect(false);
        ASSERT_TRUE(waitUntil([&] { return !page->autoConnect(); }));
        EXPECT_EQ(resultOf(appDb()->getSetting(autoConnectKey())), u"false"_s);
        page->setAutoConnect(true);
        ASSERT_TRUE(waitUntil([&] { return page->autoConnect(); }));
        EXPECT_EQ(resultOf(appDb()->getSetting(autoConnectKey())), u"true"_s);

        EXPECT_TRUE(page->autoReconnect());
        page->setAutoReconnect(false);
        EXPECT_FALSE(page->autoReconnect());
        EXPECT_FALSE(session()->autoReconnect());
        ASSERT_TRUE(waitUntil(
            [&] { return resultOf(appDb()->getSetting(autoReconnectKey())) == u"false"_s; }));
    }

    // Results keep the order of first sighting and are updated in place; a later scan starts
    // from an empty list.
    TEST_F(ConnectionPageModelTest, BluetoothScanListsDevicesInFirstSightingOrder)
    {
        const auto page = openPage();
        page->toggleScan();
        ASSERT_TRUE(waitUntil([&] { return page->isScanning(); }));
        EXPECT_EQ(scanner().startedWith, QStringList { BleTransport::serviceUuid.toString() });

        scanner().emitResult({ u"AA:01"_s, u"Meshtastic_ab01"_s, -80 });
        scanner().emitResult({ u"AA:02"_s, std::nullopt, std::nullopt });
        QList<int> moved;
        QObject::connect(page->bleDevices(), &QAbstractItemModel::rowsMoved, [&] { moved << 1; });
        scanner().emitResult({ u"AA:01"_s, u"Meshtastic_ab01"_s, -60 });
        EXPECT_EQ(titles(*page->bleDevices()), (QStringList { u"Meshtastic_ab01"_s, u"AA:02"_s }));
        EXPECT_EQ(subtitles(*page->bleDevices()),
            (QStringList { u"AA:01 · RSSI -60"_s, u"AA:02 · RSSI ?"_s }));
        EXPECT_TRUE(moved.isEmpty());

        page->toggleScan();
        ASSERT_TRUE(waitUntil([&] { return !page->isScanning(); }));
        EXPECT_EQ(scanner().stops, 1);
        EXPECT_EQ(page->bleDevices()->rowCount(), 2);
        page->toggleScan();
        ASSERT_TRUE(waitUntil([&] { return page->isScanning(); }));
        EXPECT_EQ(page->bleDevices()->rowCount(), 0);
    }

    TEST_F(ConnectionPageModelTest, BluetoothFailuresCarryTheirPrefix)
    {
        const auto page = openPage();
        scanner().state = BleAdapterState::poweredOff;
        page->toggleScan();
        ASSERT_TRUE(waitUntil([&] { return !page->scanError().isEmpty(); }));
        EXPECT_EQ(page->scanError(), u"Bluetooth: poweredOff"_s);
        EXPECT_FALSE(page->isScanning());

        scanner().state = BleAdapterState::poweredOn;
        scanner().permissionFailure = u"нет разрешения"_s;
        page->toggleScan();
        ASSERT_TRUE(
            waitUntil([&] { return page->scanError() == u"Сканирование: нет разрешения"_s; }));
        scanner().permissionFailure.reset();
        scanner().startFailure = u"адаптер занят"_s;
        page->toggleScan();
        ASSERT_TRUE(
            waitUntil([&] { return page->scanError() == u"Сканирование: адаптер занят"_s; }));
        EXPECT_FALSE(page->isScanning());
        EXPECT_TRUE(scanner().startedWith.isEmpty());
    }

    // Choosing a found radio while a scan and a discovery run stops both before the session
    // connects; the found radios stay listed.
    TEST_F(ConnectionPageModelTest, ConnectingStopsScanAndDiscoveryFirst)
    {
        FakeRadio radio;
        DnsSdService service;
        service.name = u"Probe Node"_s;
        service.hostName = u"testhost.local."_s;
        service.port = radio.port();
        service.addresses = { QHostAddress(u"127.0.0.1"_s) };
        service.txt
            = QMap<QByteArray, QByteArray> { { "shortname", "BASE" }, { "id", "!1234abcd" } };
        services = { service };

        const auto page = openPage();
        page->toggleScan();
        page->toggleNet();
        ASSERT_TRUE(waitUntil([&] { return page->isScanning() && page->isDiscovering(); }));
        ASSERT_EQ(titles(*page->netNodes()), QStringList { u"BASE_abcd"_s });
        const QString key = page->netNodes()->rows().constFirst().key;
        EXPECT_EQ(key, u"127.0.0.1:%1"_s.arg(radio.port()));

        page->connectNetNode(key);
        ASSERT_TRUE(waitUntil([&] { return session()->state() == RadioState::ready; }));
        EXPECT_FALSE(page->isScanning());
        EXPECT_FALSE(page->isDiscovering());
        EXPECT_EQ(scanner().stops, 1);
        ASSERT_EQ(browsers.size(), 1);
        // A stopped browse is destroyed once it has stopped.
        EXPECT_TRUE(browsers.constFirst().isNull() || browsers.constFirst()->stopped);
        EXPECT_EQ(titles(*page->netNodes()), QStringList { u"BASE_abcd"_s });
        EXPECT_EQ(page->title(), u"TCP BASE_abcd"_s);
    }

    TEST_F(ConnectionPageModelTest, DiscoveryFailureCarriesItsPrefix)
    {
        browseFailure = u"служба DNS-SD недоступна"_s;
        const auto page = openPage();
        page->toggleNet();
        ASSERT_TRUE(waitUntil([&] { return !page->netError().isEmpty(); }));
        EXPECT_EQ(page->netError(), u"Поиск в сети: служба DNS-SD недоступна"_s);
        EXPECT_FALSE(page->isDiscovering());
    }

    TEST_F(ConnectionPageModelTest, SerialListingKeepsTheListOnFailure)
    {
        auto& ports = *platform.serialPortSource;
        ports.ports
            = { { "/dev/ttyUSB0", { QByteArray("T-Beam"), std::nullopt, QByteArray("LilyGO") } },
                  { "/dev/ttyACM0", { std::nullopt, QByteArray("<b>Port</b>"), std::nullopt } } };
        const auto page = openPage();
        ASSERT_TRUE(waitUntil([&] { return page->serialHeadText() == u"Портов: 2"_s; }));
        EXPECT_EQ(titles(*page->serialPorts()), (QStringList { u"T-Beam"_s, u"<b>Port</b>"_s }));

        ports.listFailure = u"библиотека портов недоступна"_s;
        page->refreshSerial();
        ASSERT_TRUE(waitUntil([&] { return !page->serialError().isEmpty(); }));
        EXPECT_EQ(page->serialError(), u"Порты: библиотека портов недоступна"_s);
        EXPECT_EQ(page->serialPorts()->rowCount(), 2);

        ports.listFailure.reset();
        ports.ports.clear();
        page->refreshSerial();
        ASSERT_TRUE(waitUntil([&] { return page->serialHeadText() == u"Портов не найдено"_s; }));
        EXPECT_EQ(page->serialError(), QString());
        EXPECT_EQ(page->serialPorts()->rowCount(), 0);
    }

    // A listed pseudo-terminal connects through the host's serial links: the session opens it
    // and wakes the radio.
    TEST_F(ConnectionPageModelTest, SerialPortConnectsOverAPseudoTerminal)
    {
        test::PtyPair pty;
        ASSERT_TRUE(pty.isOpen());
        platform.serialPortSource->ports
            = { { pty.portPath().toUtf8(), { QByteArray("Radio"), std::nullopt, std::nullopt } } };
        const auto page = openPage();
        ASSERT_TRUE(waitUntil([&] { return page->serialPorts()->rowCount() == 1; }));
        page->connectSerialPort(pty.portPath());
        const QByteArray wake = pty.read(32);
        EXPECT_EQ(wake, QByteArray(32, char(0xC3)));
        ASSERT_TRUE(waitUntil([&] { return page->stateName() == u"configuring"_s; }));
        EXPECT_EQ(page->title(), u"USB Radio"_s);
        page->disconnectRadio();
        ASSERT_TRUE(waitUntil([&] { return page->stateName() == u"idle"_s; }, 10s));
    }

    // Scan results, discovery lists and a serial listing that arrive after the page closed are
    // dropped; closing stops the scan and the discovery.
    TEST_F(ConnectionPageModelTest, ResultsAfterThePageClosedAreDropped)
    {
        auto page = openPage();
        page->toggleScan();
        page->toggleNet();
        ASSERT_TRUE(waitUntil([&] { return page->isScanning() && page->isDiscovering(); }));
        page->refreshSerial();
        page.reset();
        EXPECT_EQ(scanner().stops, 1);
        scanner().emitResult({ u"AA:09"_s, u"late"_s, -50 });
        ASSERT_EQ(browsers.size(), 1);
        EXPECT_TRUE(browsers.constFirst().isNull() || browsers.constFirst()->stopped);
        waitUntil([] { return false; }, 200ms);
    }

    // An empty host does nothing; bad ports and long texts reach the session as typed and fail
    // there, without a crash.
    TEST_F(ConnectionPageModelTest, BadHostInputNeverCrashes)
    {
        const auto page = openPage();
        page->connectTcp(QString());
        page->connectTcp(u"   "_s);
        waitUntil([] { return false; }, 100ms);
        EXPECT_FALSE(page->hasTarget());

        for (const QString& typed : { u"127.0.0.1:99999"_s, QString(10 * 1024, u'x') }) {
            SCOPED_TRACE(typed.left(20).toStdString());
            page->connectTcp(typed);
            ASSERT_TRUE(waitUntil(
                [&] {
                    return page->stateName() == u"waitingReconnect"_s
                        || page->stateName() == u"idle"_s;
                },
                10s));
            EXPECT_EQ(session()->target()->endpoint().address(),
                *ConnectionPageModel::tcpAddressOf(typed));
        }
    }

} // namespace
} // namespace korvane
