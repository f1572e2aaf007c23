#pragma once

#include "korvane_app_export.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvane {

// The state of the computer's Bluetooth adapter as the scanner reports it; only poweredOn
// allows a scan.
enum class BleAdapterState { unsupported, unauthorized, poweredOff, poweredOn };

// "unsupported", "unauthorized", "poweredOff" or "poweredOn".
KORVANE_APP_EXPORT QString bleAdapterStateName(BleAdapterState state);

// One advertisement seen by a scan: the platform's device identifier (an address on Linux),
// the advertised name and the signal strength in dBm when the platform gives them.
struct KORVANE_APP_EXPORT BleScanResult {
    QString deviceId;
    std::optional<QString> name;
    std::optional<int> rssi;

    friend bool operator==(const BleScanResult&, const BleScanResult&) = default;
};

// The scanning side of the Bluetooth LE central facility, for the connection screen: the
// adapter's state, and a scan for devices that advertise one service. Results arrive on
// `scanResult`, one per sighting (the same device again as its data changes). The platform's
// implementation is QtBleScanner; tests script a fake. Runs on the UI thread. Operations raise
// TransportError with the platform's reason.
class KORVANE_APP_EXPORT BleScanner : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~BleScanner() override;

    // Asks the system for what scanning needs; nothing to ask on platforms without such
    // permissions.
    virtual QCoro::Task<void> requestPermissions() = 0;
    virtual QCoro::Task<BleAdapterState> adapterState() = 0;
    // Starts a scan without a time limit for devices advertising `serviceUuid` (full
    // 36-character form); a running scan is restarted.
    virtual QCoro::Task<void> startScan(QString serviceUuid) = 0;
    // Stops a running scan; nothing when none runs.
    virtual QCoro::Task<void> stopScan() = 0;

Q_SIGNALS:
    void scanResult(const korvane::BleScanResult& result);
    // A running scan ended by itself with this reason.
    void scanFailed(const QString& reason);
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::BleScanResult)
