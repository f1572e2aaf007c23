// Qt Quick Test runner for the connection page: the page runs against a container over a
// temporary folder, the fake radio on 127.0.0.1, a pseudo-terminal listed as a serial port, the
// avahi-daemon and the BlueZ stand-in that scripts/test starts (the cases that need them skip
// without DBUS_SYSTEM_BUS_ADDRESS). The rig singleton gives the QML cases what only C++ can do.

#include "app/app_paths.h"
#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/transport/ble_transport.h"
#include "core/transport/desktop_serial_link.h"
#include "core/transport/native_dns_sd_browser.h"
#include "core/transport/qt_ble_scanner.h"
#include "data/database/app_database.h"
#include "ui/theme/theme.h"

#include "support/fake_radio.h"
#include "support/fake_serial_port_source.h"
#include "support/local_release_lookup.h"
#include "support/pty_pair.h"
#include "support/qml_warnings.h"
#include "support/termios_serial_device.h"

#include <QFuture>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtQuickTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane {

class ConnectionRig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString radioAddress READ radioAddress CONSTANT)
    Q_PROPERTY(QString ptyPath READ ptyPath CONSTANT)
    Q_PROPERTY(bool hasSystemBus READ hasSystemBus CONSTANT)

public:
    ConnectionRig()
    {
        radio.node().addNeighbours(4);
        ports.ports = { { pty.portPath().toUtf8(), { QByteArray("Кабель"), {}, {} } } };
        services.registerSerialPorts(ports, [] {
            return std::make_unique<DesktopSerialLink>(
                Clock::system(), std::make_unique<test::TermiosSerialDevice>());
        });
        services.registerDnsSd([] { return std::make_unique<NativeDnsSdBrowser>(); });
        services.registerBleCentral({}, std::make_unique<QtBleScanner>());
    }
    ~ConnectionRig() override
    {
        for (QProcess* process : m_publishers) {
            process->kill();
            process->waitForFinished(2000);
        }
    }

    QString radioAddress() const { return u"127.0.0.1:%1"_s.arg(radio.port()); }
    QString ptyPath() const { return pty.portPath(); }
    bool hasSystemBus() const { return !qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"); }

    // The stored text of an application setting, "" when unset.
    Q_INVOKABLE QString setting(const QString& key)
    {
        QFuture<std::optional<QString>> reading
            = container->read(appDatabaseProvider)->getSetting(key);
        reading.waitForFinished();
        return reading.result().value_or(QString());
    }

    // The serial radio's wake-up (32 bytes of 0xC3) has arrived on the pseudo-terminal.
    Q_INVOKABLE bool serialWoken()
    {
        m_serialBytes += pty.read(32 - m_serialBytes.size(), std::chrono::milliseconds(50));
        return m_serialBytes.startsWith(QByteArray(32, char(0xC3)));
    }

    // Advertises the fake radio over DNS-SD with short name QTST and the id "!0000abcd".
    Q_INVOKABLE bool publishRadio()
    {
        auto* process = new QProcess(this);
        process->start(u"avahi-publish-service"_s,
            { u"Korvane Quick %1"_s.arg(::getpid()), u"_meshtastic._tcp"_s,
                QString::number(radio.port()), u"shortname=QTST"_s, u"id=!0000abcd"_s });
        m_publishers << process;
        return process->waitForStarted(5000);
    }

    // Adds a radio to the BlueZ stand-in that advertises the mesh service; its address.
    Q_INVOKABLE QString addBleRadio()
    {
        gdbus(u"/org/bluez"_s, u"org.bluez.Mock.AddAdapter"_s, { u"hci0"_s, u"testhost"_s });
        const auto pid = quint32(::getpid());
        const QString address = u"D0:%1:%2:%3:00:01"_s.arg((pid >> 16) & 0xff, 2, 16, QChar(u'0'))
                                    .arg((pid >> 8) & 0xff, 2, 16, QChar(u'0'))
                                    .arg(pid & 0xff, 2, 16, QChar(u'0'))
                                    .toUpper();
        const QString path = gdbus(u"/org/bluez"_s, u"org.bluez.Mock.AddDevice"_s,
            { u"hci0"_s, address, u"Meshtastic_q001"_s })
                                 .section(u'\'', 1, 1);
        gdbus(path, u"org.freedesktop.DBus.Mock.UpdateProperties"_s,
            { u"org.bluez.Device1"_s,
                u"{'UUIDs': <['%1']>}"_s.arg(BleTransport::serviceUuid.toString()) });
        return address;
    }

    test::FakeRadio radio;
    test::PtyPair pty;
    test::FakeSerialPortSource ports;
    PlatformServices services;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;

private:
    static QString gdbus(const QString& path, const QString& method, const QStringList& arguments)
    {
        QProcess process;
        process.start(u"gdbus"_s,
            QStringList { u"call"_s, u"--system"_s, u"--dest"_s, u"org.bluez"_s, u"--object-path"_s,
                path, u"--method"_s, method }
                + arguments);
        if (!process.waitForFinished(10000))
            process.kill();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QList<QProcess*> m_publishers;
    QByteArray m_serialBytes;
};

class ConnectionTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        // Without a controller Qt cannot learn bluetoothd's version; this makes it use BlueZ's
        // D-Bus API as on real systems.
        if (!qEnvironmentVariableIsSet("BLUETOOTH_FORCE_DBUS_LE_VERSION"))
            qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");
        qputenv("AVAHI_COMPAT_NOWARN", "1");
        Theme::instance();
        m_rig = new ConnectionRig();
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, &m_rig->services);
        test::keepReleaseLookupLocal(*m_rig->container);
        prepareNodeDb(*m_rig->container);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        m_rig->container->attachTo(*engine);
        qmlRegisterSingletonInstance("KorvaneTest", 1, 0, "Rig", m_rig);
    }
    void cleanupTestCase()
    {
        m_rig->container->dispose();
        // A serial listing may still read the rig's port table on a worker thread.
        QThreadPool::globalInstance()->waitForDone();
        delete m_rig;
    }

private:
    ConnectionRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(connection, korvane::ConnectionTestSetup)

#include "connection_quick_test.moc"
