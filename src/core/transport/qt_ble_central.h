#pragma once

#include "core/transport/ble_central.h"

#include "korvane_app_export.h"

#include <QBluetoothUuid>
#include <QHash>
#include <QList>
#include <QPointer>

class QLowEnergyController;
class QLowEnergyService;

namespace korvane {

template <typename T> class PendingWait;

// The Bluetooth LE central on Qt Bluetooth (BlueZ over D-Bus on Linux): one QLowEnergyController
// for one device, created by connectToDevice() and owned until the central is destroyed, and one
// QLowEnergyService per discovered service. Service details are discovered without reading any
// value, so that no fromRadio message is consumed behind the transport's back. GATT operations
// (notification switches, reads, writes) run one at a time in call order: Qt reports their ends
// per characteristic and their errors per service, so two writes in flight at once could not be
// told apart. Qt 6.4 cannot ask for an MTU (BlueZ negotiates it by itself), so requestMtu()
// fails with a text saying so and the MTU in effect. Runs on the UI thread.
class KORVANE_APP_EXPORT QtBleCentral final : public BleCentral {
    Q_OBJECT

public:
    explicit QtBleCentral(QObject* parent = nullptr);
    ~QtBleCentral() override;

    QCoro::Task<void> connectToDevice(QString deviceId) override;
    QCoro::Task<QList<BleServiceInfo>> discoverServices() override;
    QCoro::Task<int> requestMtu(int mtu) override;
    QCoro::Task<void> enableNotifications(QString service, QString characteristic) override;
    QCoro::Task<QByteArray> read(QString service, QString characteristic) override;
    QCoro::Task<void> write(QString service, QString characteristic, QByteArray value) override;
    QCoro::Task<void> disconnectFromDevice() override;

    // The UUID in its full lower-case 36-character form.
    static QString uuidText(const QBluetoothUuid& uuid);

private:
    // Waits until no other GATT operation runs; raises TransportError when the central goes
    // away first. The caller holds the turn until it calls passGattTurn().
    QCoro::Task<void> takeGattTurn();
    void passGattTurn();
    QLowEnergyService* serviceObject(const QBluetoothUuid& uuid);
    // The discovered service with this UUID; raises TransportError when there is none.
    QLowEnergyService* discoveredService(const QString& uuid) const;

    QPointer<QLowEnergyController> m_controller;
    QHash<QBluetoothUuid, QPointer<QLowEnergyService>> m_services;
    bool m_connected = false;
    bool m_gattBusy = false;
    QList<PendingWait<bool>*> m_gattQueue; // operations waiting for their turn, oldest first
};

} // namespace korvane
