#pragma once

#include "core/transport/ble_scanner.h"

#include <QStringList>

#include <optional>

namespace korvane::test {

// A Bluetooth LE scanner scripted by the test: the adapter state it reports, failures of each
// step, and results sent by hand with emitResult(). Records the scans started and stopped.
class FakeBleScanner final : public BleScanner {
    Q_OBJECT

public:
    using BleScanner::BleScanner;

    QCoro::Task<void> requestPermissions() override;
    QCoro::Task<BleAdapterState> adapterState() override;
    QCoro::Task<void> startScan(QString serviceUuid) override;
    QCoro::Task<void> stopScan() override;

    void emitResult(const BleScanResult& result) { Q_EMIT scanResult(result); }

    BleAdapterState state = BleAdapterState::poweredOn;
    std::optional<QString> permissionFailure;
    std::optional<QString> startFailure;
    QStringList startedWith; // the service UUID of every started scan
    int stops = 0;
    bool scanning = false;
};

} // namespace korvane::test
