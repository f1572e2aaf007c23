/*
 * Runs at most one discovery agent at a time and turns its device reports into scan results.
 * startScan() retires the previous agent before making a new one, and onDevice() drops devices
 * that lack the wanted service. m_agent marks the current scan: it is cleared when a scan stops or
 * fails, and the error handler compares against it so that a retired agent's late error is
 * ignored.
 */
#include "core/transport/qt_ble_scanner.h"

#include "core/transport/transport_error.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QString agentErrorText(QBluetoothDeviceDiscoveryAgent* agent)
    {
        switch (agent->error()) {
        case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
            return u"Bluetooth выключен"_s;
        case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
            return u"нет Bluetooth-адаптера"_s;
        case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
            return u"нет разрешения на использование Bluetooth"_s;
        case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
        case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
            return u"поиск Bluetooth LE не поддерживается"_s;
        default:
            break;
        }
        // Other errors use Qt's own text, with a fixed fallback so that the reason is not empty.
        const QString text = agent->errorString();
        return text.isEmpty() ? u"неизвестная ошибка Bluetooth"_s : text;
    }

} // namespace

QtBleScanner::QtBleScanner(QObject* parent)
    : BleScanner(parent)
{
}

// The agent is a child of this object, so QObject deletes it after the scan is stopped here.
QtBleScanner::~QtBleScanner()
{
    if (m_agent)
        m_agent->stop();
}

QCoro::Task<void> QtBleScanner::requestPermissions() { co_return; }

// Without an adapter, or when the first one is not valid, the answer is unsupported; any host mode
// except powered off counts as on.
QCoro::Task<BleAdapterState> QtBleScanner::adapterState()
{
    const QList<QBluetoothHostInfo> adapters = QBluetoothLocalDevice::allDevices();
    if (adapters.isEmpty())
        co_return BleAdapterState::unsupported;
    const QBluetoothLocalDevice adapter(adapters.constFirst().address());
    if (!adapter.isValid())
        co_return BleAdapterState::unsupported;
    co_return adapter.hostMode() == QBluetoothLocalDevice::HostPoweredOff
        ? BleAdapterState::poweredOff
        : BleAdapterState::poweredOn;
}

QCoro::Task<void> QtBleScanner::startScan(QString serviceUuid)
{
    if (m_agent) {
        m_agent->stop();
        m_agent->deleteLater();
    }
    m_service = QBluetoothUuid(serviceUuid);
    auto* agent = new QBluetoothDeviceDiscoveryAgent(this);
    m_agent = agent;
    // Zero means no limit: discovery runs until stop() or an error.
    agent->setLowEnergyDiscoveryTimeout(0);
    QObject::connect(
        agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleScanner::onDevice);
    // Updates take the same path as first sightings, so one device can produce several results,
    // for example as its signal strength changes.
    QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
        [this](const QBluetoothDeviceInfo& device, QBluetoothDeviceInfo::Fields) {
            onDevice(device);
        });
    QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this, agent] {
        if (m_agent != agent || agent->isActive())
            return;
        m_agent.clear();
        // Deletion waits for the event loop, so the agent can still be asked for its error text on
        // the next line.
        agent->deleteLater();
        Q_EMIT scanFailed(agentErrorText(agent));
    });
    agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    // A refusal (no adapter, powered off) is reported before start() returns.
    if (agent->error() != QBluetoothDeviceDiscoveryAgent::NoError && !agent->isActive()) {
        const QString reason = agentErrorText(agent);
        // The error handler may already have cleared m_agent during start(); a second
        // deleteLater() on the same agent is harmless.
        if (m_agent == agent)
            m_agent.clear();
        agent->deleteLater();
        throw TransportError(reason);
    }
    co_return;
}

QCoro::Task<void> QtBleScanner::stopScan()
{
    if (QBluetoothDeviceDiscoveryAgent* agent = m_agent) {
        // Cleared before stop(), so an error raised while stopping no longer matches the current
        // agent.
        m_agent.clear();
        agent->stop();
        agent->deleteLater();
    }
    co_return;
}

void QtBleScanner::onDevice(const QBluetoothDeviceInfo& device)
{
    if (!(device.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    if (!device.serviceUuids().contains(m_service))
        return;
    BleScanResult result;
    // Platforms that hide the hardware address, such as macOS, give a device UUID instead, which
    // then serves as the id.
    result.deviceId = device.address().isNull() ? device.deviceUuid().toString(QUuid::WithoutBraces)
                                                : device.address().toString();
    if (!device.name().isEmpty())
        result.name = device.name();
    // Qt reports 0 when the platform gave no signal strength.
    if (device.rssi() != 0)
        result.rssi = device.rssi();
    Q_EMIT scanResult(result);
}

} // namespace korvane
