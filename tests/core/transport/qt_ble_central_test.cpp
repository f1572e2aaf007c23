#include "core/transport/qt_ble_central.h"

#include "core/transport/ble_transport.h"
#include "core/transport/transport_error.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The Qt Bluetooth central against the BlueZ stand-in (python3-dbusmock's bluez5 template on
// the private system bus, started by tests/support/services/30-bluez-mock.sh). Each test adds
// its own device, with an address no other test process uses, to the shared adapter hci0.

namespace korvane {
namespace {

    using test::errorText;

    // Without a controller Qt cannot learn bluetoothd's version and falls back to the kernel's
    // ATT sockets; this makes it use BlueZ's D-Bus API, as it does on real systems. Qt reads the
    // variable when it first needs it, long after static initialisation.
    const bool dbusLeForced = [] {
        if (!qEnvironmentVariableIsSet("BLUETOOTH_FORCE_DBUS_LE_VERSION"))
            qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");
        return true;
    }();

    // A GVariant text literal of `text`.
    QString quoted(const QString& text)
    {
        QString escaped = text;
        escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
        return u"'"_s + escaped + u"'"_s;
    }

    // Calls a method of the stand-in through gdbus; the reply text, or the error on `error`.
    QString call(const QString& path, const QString& method, const QStringList& arguments,
        QString* error = nullptr)
    {
        QProcess gdbus;
        gdbus.start(u"gdbus"_s,
            QStringList { u"call"_s, u"--system"_s, u"--dest"_s, u"org.bluez"_s, u"--object-path"_s,
                path, u"--method"_s, method }
                + arguments);
        if (!gdbus.waitForFinished(10000))
            gdbus.kill();
        const QString failure = QString::fromUtf8(gdbus.readAllStandardError()).trimmed();
        if (error)
            *error = gdbus.exitCode() == 0 ? QString() : failure;
        else
            EXPECT_EQ(gdbus.exitCode(), 0) << failure.toStdString();
        return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    }

    // A device address of this process only.
    QString uniqueAddress()
    {
        static int serial = 0;
        const auto pid = quint32(::getpid());
        return u"C0:%1:%2:%3:%4:%5"_s.arg((pid >> 16) & 0xff, 2, 16, QChar(u'0'))
            .arg((pid >> 8) & 0xff, 2, 16, QChar(u'0'))
            .arg(pid & 0xff, 2, 16, QChar(u'0'))
            .arg((pid >> 24) & 0xff, 2, 16, QChar(u'0'))
            .arg(++serial & 0xff, 2, 16, QChar(u'0'))
            .toUpper();
    }

    // A radio on the stand-in: a device whose services resolve as it connects, with the mesh
    // service. fromRadio answers reads from a queue that push() fills, toRadio keeps what was
    // written (except the one byte EE, which it refuses), and notify() sends a value of a
    // notifying characteristic.
    class FakeRadio {
    public:
        explicit FakeRadio(bool withLogRadio = true)
            : address(uniqueAddress())
        {
            devicePath = call(u"/org/bluez"_s, u"org.bluez.Mock.AddDevice"_s,
                { u"hci0"_s, address, u"Meshtastic_"_s + address.right(5).remove(u':') })
                             .section(u'\'', 1, 1);
            // The stand-in's Connect and Disconnect only signal the change of Connected; this
            // device keeps its properties and resolves its services as it connects.
            for (const bool up : { true, false }) {
                call(devicePath, u"org.freedesktop.DBus.Mock.AddMethod"_s,
                    { u"org.bluez.Device1"_s, up ? u"Connect"_s : u"Disconnect"_s, u""_s, u""_s,
                        u"self.connected = %1\n"
                        "self.UpdateProperties(\"org.bluez.Device1\", {\"Connected\": "
                        "dbus.Boolean(%1), \"ServicesResolved\": dbus.Boolean(%1)})"_s.arg(
                            up ? u"True"_s : u"False"_s) });
            }

            const QString service = devicePath + u"/service0010"_s;
            addObject(service, u"org.bluez.GattService1"_s,
                u"{'UUID': <%1>, 'Primary': <true>, 'Device': <objectpath %2>}"_s.arg(
                    quoted(BleTransport::serviceUuid.toString()), quoted(devicePath)),
                u"@a(ssss) []"_s);
            toRadio = addCharacteristic(service, 0x11, BleTransport::toRadioUuid, u"'write'"_s);
            fromRadio = addCharacteristic(service, 0x13, BleTransport::fromRadioUuid, u"'read'"_s);
            fromNum = addCharacteristic(
                service, 0x15, BleTransport::fromNumUuid, u"'read', 'notify'"_s);
            if (withLogRadio)
                logRadio
                    = addCharacteristic(service, 0x18, BleTransport::logRadioUuid, u"'notify'"_s);
        }

        // Queues one value for reads of fromRadio.
        void push(const QByteArray& value)
        {
            call(fromRadio, u"org.korvane.Test.Push"_s, { QString::fromLatin1(value.toHex()) });
        }
        // Every value written to toRadio, as hex texts.
        QString written() const
        {
            return call(toRadio, u"org.korvane.Test.Written"_s, {}).section(u'\'', 1, 1);
        }
        void notify(const QString& characteristic, const QByteArray& value)
        {
            QStringList bytes;
            for (const char b : value)
                bytes << u"0x%1"_s.arg(quint8(b), 2, 16, QChar(u'0'));
            call(characteristic, u"org.freedesktop.DBus.Mock.UpdateProperties"_s,
                { u"org.bluez.GattCharacteristic1"_s,
                    u"{'Value': <@ay [%1]>}"_s.arg(bytes.join(u", "_s)) });
        }
        bool isConnected() const
        {
            return call(devicePath, u"org.freedesktop.DBus.Properties.Get"_s,
                { u"org.bluez.Device1"_s, u"Connected"_s })
                .contains(u"true"_s);
        }

        QString address;
        QString devicePath;
        QString toRadio, fromRadio, fromNum, logRadio;

    private:
        static void addObject(const QString& path, const QString& interface,
            const QString& properties, const QString& methods)
        {
            call(u"/"_s, u"org.freedesktop.DBus.Mock.AddObject"_s,
                { path, interface, properties, methods });
        }

        QString addCharacteristic(
            const QString& service, int handle, QStringView uuid, const QString& flags)
        {
            QString path = service + u"/char%1"_s.arg(handle, 4, 16, QChar(u'0'));
            const QString methods
                = u"[('ReadValue', 'a{sv}', 'ay', %1), "
                  "('WriteValue', 'aya{sv}', '', %2), "
                  "('StartNotify', '', '', ''), ('StopNotify', '', '', '')]"_s.arg(
                      quoted(u"q = getattr(self, \"queue\", [])\n"
                             "ret = dbus.ByteArray(q.pop(0) if q else b\"\")"_s),
                      quoted(u"if bytes(args[0]).hex() == \"ee\":\n"
                             "    raise dbus.exceptions.DBusException(\"refused\", "
                             "name=\"org.bluez.Error.Failed\")\n"
                             "self.written = getattr(self, \"written\", "
                             "[]) + [bytes(args[0]).hex()]"_s));
            addObject(path, u"org.bluez.GattCharacteristic1"_s,
                u"{'UUID': <%1>, 'Service': <objectpath %2>, 'Value': <@ay []>, "
                "'Notifying': <false>, 'Flags': <[%3]>}"_s.arg(
                    quoted(uuid.toString()), quoted(service), flags),
                methods);
            call(path, u"org.freedesktop.DBus.Mock.AddMethod"_s,
                { u"org.korvane.Test"_s, u"Push"_s, u"s"_s, u""_s,
                    u"self.queue = getattr(self, \"queue\", []) + [bytes.fromhex(args[0])]"_s });
            call(path, u"org.freedesktop.DBus.Mock.AddMethod"_s,
                { u"org.korvane.Test"_s, u"Written"_s, u""_s, u"s"_s,
                    u"ret = \" \".join(getattr(self, \"written\", []))"_s });
            if (flags.contains(u"notify"_s)) {
                addObject(path + u"/desc%1"_s.arg(handle + 1, 4, 16, QChar(u'0')),
                    u"org.bluez.GattDescriptor1"_s,
                    u"{'UUID': <'00002902-0000-1000-8000-00805f9b34fb'>, "
                    "'Characteristic': <objectpath %1>, 'Value': <@ay []>}"_s.arg(quoted(path)),
                    u"[('ReadValue', 'a{sv}', 'ay', 'ret = []'), "
                    "('WriteValue', 'aya{sv}', '', '')]"_s);
            }
            return path;
        }
    };

    class QtBleCentralTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
                GTEST_SKIP() << "DBUS_SYSTEM_BUS_ADDRESS is unset: no private system bus with "
                                "the BlueZ stand-in (run the suite through scripts/test)";
            const QString owner = QString::fromUtf8([] {
                QProcess gdbus;
                gdbus.start(u"gdbus"_s,
                    { u"call"_s, u"--system"_s, u"--dest"_s, u"org.freedesktop.DBus"_s,
                        u"--object-path"_s, u"/org/freedesktop/DBus"_s, u"--method"_s,
                        u"org.freedesktop.DBus.NameHasOwner"_s, u"org.bluez"_s });
                gdbus.waitForFinished(10000);
                return gdbus.readAllStandardOutput();
            }());
            ASSERT_TRUE(owner.contains(u"true"_s))
                << "org.bluez has no owner on the private system bus: the BlueZ stand-in of "
                   "tests/support/services/30-bluez-mock.sh is not running";
            QString error;
            call(u"/org/bluez"_s, u"org.bluez.Mock.AddAdapter"_s, { u"hci0"_s, u"testhost"_s },
                &error);
            ASSERT_TRUE(error.isEmpty() || error.contains(u"already exists"_s))
                << error.toStdString();
        }
    };

    TEST_F(QtBleCentralTest, AdapterIsPresentAndDiscoveryFindsTheDevice)
    {
        const FakeRadio radio;
        const QList<QBluetoothHostInfo> adapters = QBluetoothLocalDevice::allDevices();
        ASSERT_FALSE(adapters.isEmpty());

        QBluetoothDeviceDiscoveryAgent agent;
        QStringList found;
        QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, &agent,
            [&found](const QBluetoothDeviceInfo& info) {
                if (info.coreConfigurations().testFlag(
                        QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
                    found << info.address().toString() + u' ' + info.name();
            });
        agent.start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        EXPECT_EQ(agent.error(), QBluetoothDeviceDiscoveryAgent::NoError)
            << agent.errorString().toStdString();
        const QString expected
            = radio.address + u" Meshtastic_"_s + radio.address.right(5).remove(u':');
        EXPECT_TRUE(test::waitUntil([&] { return found.contains(expected); }))
            << found.join(u", "_s).toStdString();
        agent.stop();
    }

    TEST_F(QtBleCentralTest, ConnectReachesServiceDiscovery)
    {
        const FakeRadio radio;
        QtBleCentral central;
        QStringList changes;
        QObject::connect(&central, &BleCentral::connectionChanged, &central,
            [&changes](bool connected) { changes << (connected ? u"up"_s : u"down"_s); });
        ASSERT_EQ(
            errorText(test::runTask(central.connectToDevice(radio.address), 10s)), u"<no error>"_s);
        EXPECT_TRUE(radio.isConnected());

        QList<BleServiceInfo> services;
        auto discover
            = [&]() -> QCoro::Task<void> { services = co_await central.discoverServices(); };
        ASSERT_EQ(errorText(test::runTask(discover(), 10s)), u"<no error>"_s);
        const auto mesh = std::find_if(services.begin(), services.end(),
            [](const BleServiceInfo& s) { return s.uuid == BleTransport::serviceUuid; });
        ASSERT_NE(mesh, services.end());
        EXPECT_EQ(mesh->characteristics,
            (QStringList { BleTransport::toRadioUuid.toString(),
                BleTransport::fromRadioUuid.toString(), BleTransport::fromNumUuid.toString(),
                BleTransport::logRadioUuid.toString() }));

        ASSERT_EQ(errorText(test::runTask(central.disconnectFromDevice(), 10s)), u"<no error>"_s);
        EXPECT_FALSE(radio.isConnected());
        EXPECT_EQ(changes, (QStringList { u"up"_s, u"down"_s }));
    }

    TEST_F(QtBleCentralTest, WritesInFlightTogetherEachGetTheirOwnOutcome)
    {
        // The session may have several sends in flight (a configuration request it does not
        // await, heartbeats, queued packets); a refused write must fail its own send only.
        const FakeRadio radio;
        QtBleCentral central;
        ASSERT_EQ(
            errorText(test::runTask(central.connectToDevice(radio.address), 10s)), u"<no error>"_s);
        auto discover = [&]() -> QCoro::Task<void> { co_await central.discoverServices(); };
        ASSERT_EQ(errorText(test::runTask(discover(), 10s)), u"<no error>"_s);

        const QString service = BleTransport::serviceUuid.toString();
        const QString toRadio = BleTransport::toRadioUuid.toString();
        const std::array writes { test::startTask(central.write(service, toRadio, "\x01"_ba)),
            test::startTask(central.write(service, toRadio, "\xee"_ba)),
            test::startTask(central.write(service, toRadio, "\x02"_ba)) };
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return std::all_of(writes.begin(), writes.end(),
                    [](const auto& write) { return write->finished; });
            },
            10s));
        EXPECT_EQ(errorText(*writes[0]), u"<no error>"_s);
        EXPECT_EQ(errorText(*writes[1]), u"запись характеристики не удалась"_s);
        EXPECT_EQ(errorText(*writes[2]), u"<no error>"_s);
        EXPECT_EQ(radio.written(), u"01 02"_s);
        EXPECT_EQ(errorText(test::runTask(central.disconnectFromDevice(), 10s)), u"<no error>"_s);
    }

    TEST_F(QtBleCentralTest, DestroyingTheCentralEndsWritesWaitingForTheirTurn)
    {
        const FakeRadio radio;
        auto central = std::make_unique<QtBleCentral>();
        ASSERT_EQ(errorText(test::runTask(central->connectToDevice(radio.address), 10s)),
            u"<no error>"_s);
        auto discover = [&]() -> QCoro::Task<void> { co_await central->discoverServices(); };
        ASSERT_EQ(errorText(test::runTask(discover(), 10s)), u"<no error>"_s);

        const QString service = BleTransport::serviceUuid.toString();
        const QString toRadio = BleTransport::toRadioUuid.toString();
        const std::array writes { test::startTask(central->write(service, toRadio, "\x01"_ba)),
            test::startTask(central->write(service, toRadio, "\x02"_ba)) };
        central.reset();
        EXPECT_TRUE(test::waitUntil([&] { return writes[0]->finished && writes[1]->finished; }));
        EXPECT_EQ(errorText(*writes[0]), u"соединение закрыто"_s);
        EXPECT_EQ(errorText(*writes[1]), u"соединение закрыто"_s);
    }

    TEST_F(QtBleCentralTest, UnknownDeviceFailsTheConnect)
    {
        QtBleCentral central;
        EXPECT_EQ(errorText(test::runTask(central.connectToDevice(uniqueAddress()), 10s)),
            u"устройство не известно системе (нужен повторный поиск)"_s);
        QtBleCentral malformed;
        EXPECT_EQ(errorText(test::runTask(malformed.connectToDevice(u"not-an-id"_s))),
            u"неверный идентификатор устройства «not-an-id»"_s);
    }

    TEST_F(QtBleCentralTest, TransportExchangesMessagesThroughTheStandIn)
    {
        FakeRadio radio;
        QStringList journal;
        QStringList events;
        BleTransport transport(
            radio.address, u"Meshtastic"_s, [&journal](const QString& line) { journal << line; });
        QObject::connect(&transport, &Transport::fromRadio, &transport,
            [&events](const QByteArray& frame) { events << u"frame "_s + test::hexText(frame); });
        QObject::connect(
            &transport, &Transport::logs, &transport, [&events](const NodeLogChunk& chunk) {
                if (chunk.record())
                    events << u"record "_s + test::hexText(chunk.record()->bytes);
            });
        QObject::connect(&transport, &Transport::closed, &transport,
            [&events](const QString& reason) { events << u"closed "_s + reason; });

        ASSERT_EQ(errorText(test::runTask(transport.connect(), 10s)), u"<no error>"_s);
        ASSERT_EQ(journal.size(), 4);
        EXPECT_EQ(journal.at(1), u"BLE: подключено, поиск сервисов…"_s);
        // Qt 6.4 cannot ask for an MTU; the line says so and the link goes on.
        EXPECT_TRUE(journal.at(2).startsWith(
            u"BLE: MTU не изменён (Qt Bluetooth не умеет запрашивать MTU"_s))
            << journal.at(2).toStdString();
        EXPECT_EQ(journal.at(3), u"BLE: подписка на logRadio"_s);

        radio.push(test::fromHex("08 01"));
        radio.push(test::fromHex("08 02"));
        ASSERT_EQ(errorText(test::runTask(transport.send(test::fromHex("18 c5 a1 04")), 10s)),
            u"<no error>"_s);
        EXPECT_EQ(radio.written(), u"18c5a104"_s);
        EXPECT_TRUE(test::waitUntil([&] { return events.size() == 2; }, 10s));

        radio.push(test::fromHex("08 03"));
        radio.notify(radio.fromNum, test::fromHex("01"));
        EXPECT_TRUE(test::waitUntil([&] { return events.size() == 3; }, 10s));
        radio.notify(radio.logRadio, test::fromHex("0a 02 68 69"));
        EXPECT_TRUE(test::waitUntil([&] { return events.size() == 4; }, 10s));

        ASSERT_EQ(errorText(test::runTask(transport.close(), 10s)), u"<no error>"_s);
        EXPECT_TRUE(test::waitUntil([&] { return events.size() == 5; }));
        EXPECT_EQ(events,
            (QStringList { u"frame 08 01"_s, u"frame 08 02"_s, u"frame 08 03"_s,
                u"record 0a 02 68 69"_s, u"closed отключено пользователем"_s }));
        EXPECT_FALSE(radio.isConnected());
    }

} // namespace
} // namespace korvane
