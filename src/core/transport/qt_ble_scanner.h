#pragma once

#include "core/transport/ble_scanner.h"

#include "korvane_app_export.h"

#include <QBluetoothUuid>
#include <QPointer>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;

namespace korvane {

// The scanner on Qt Bluetooth (BlueZ over D-Bus on Linux). The adapter state comes from the
// first local adapter; Qt 6.4 has no permission API, so requestPermissions() does nothing. A
// scan is one QBluetoothDeviceDiscoveryAgent in low-energy mode without a time limit; Qt 6.4
// cannot filter by service, so results are filtered here by the advertised service UUIDs.
// Runs on the UI thread.
class KORVANE_APP_EXPORT QtBleScanner final : public BleScanner {
    Q_OBJECT

public:
    explicit QtBleScanner(QObject* parent = nullptr);
    ~QtBleScanner() override;

    QCoro::Task<void> requestPermissions() override;
    QCoro::Task<BleAdapterState> adapterState() override;
    QCoro::Task<void> startScan(QString serviceUuid) override;
    QCoro::Task<void> stopScan() override;

private:
    void onDevice(const QBluetoothDeviceInfo& device);

    QPointer<QBluetoothDeviceDiscoveryAgent> m_agent;
    QBluetoothUuid m_service;
};

} // namespace korvane
