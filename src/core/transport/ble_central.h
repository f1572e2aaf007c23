#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace korvane {

// One GATT service of a connected device: its UUID and its characteristics' UUIDs, as the
// platform spells them (full 36-character form; the case is the platform's).
struct KORVANE_APP_EXPORT BleServiceInfo {
    QString uuid;
    QStringList characteristics;
};

// The Bluetooth LE central facility as the BLE transport uses it: one GATT client link to one
// device. The platform's implementation is QtBleCentral; tests script a fake. Runs on the UI
// thread. Operations raise TransportError with the platform's reason; every pending operation
// ends (with an error) when the device disconnects or the central is destroyed, so no waiter is
// left behind. Services and characteristics are named by UUID text, compared ignoring case.
class KORVANE_APP_EXPORT BleCentral : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~BleCentral() override;

    // Connects to the device with the platform's identifier (an address on Linux); completes
    // once the link is up.
    virtual QCoro::Task<void> connectToDevice(QString deviceId) = 0;
    // Discovers the device's services with their characteristics.
    virtual QCoro::Task<QList<BleServiceInfo>> discoverServices() = 0;
    // Asks for an ATT MTU of `mtu` bytes and returns the MTU obtained.
    virtual QCoro::Task<int> requestMtu(int mtu) = 0;
    // Switches on notifications of a characteristic; its values then arrive on valueChanged.
    virtual QCoro::Task<void> enableNotifications(QString service, QString characteristic) = 0;
    virtual QCoro::Task<QByteArray> read(QString service, QString characteristic) = 0;
    // Writes with response and completes when the device has acknowledged the write.
    virtual QCoro::Task<void> write(QString service, QString characteristic, QByteArray value) = 0;
    // Ends the link; completes once the platform reports it ended (at once when there is none).
    virtual QCoro::Task<void> disconnectFromDevice() = 0;

Q_SIGNALS:
    // The device's connection state changed; nothing is reported for the state at the time of
    // connecting a listener.
    void connectionChanged(bool connected);
    // A notification of a characteristic.
    void valueChanged(
        const QString& service, const QString& characteristic, const QByteArray& value);
};

} // namespace korvane
