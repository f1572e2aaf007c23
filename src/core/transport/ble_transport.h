#pragma once

#include "core/async/clock.h"
#include "core/transport/ble_central.h"
#include "core/transport/transport.h"

#include "korvane_app_export.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>

namespace korvane {

// The transport to a radio over Bluetooth LE, as a GATT client of the radio's mesh service. No
// framing: each write to toRadio carries one ToRadio, each read of fromRadio returns one
// FromRadio (empty when nothing waits), and a fromNum notification says that messages wait.
// Radio log records arrive on the optional logRadio characteristic. Owns its BleCentral (the
// Qt Bluetooth one unless a test gives another); all waits and retries run on the injected
// clock. Progress lines go to the journal callback. Everything runs on the UI thread; one drain
// of fromRadio runs at a time, iteratively, so messages keep the radio's order. Frames read
// after the link ended are dropped, and close() bounds its wait for the disconnect. While
// receiving is paused fromRadio is not read; the drain goes on when receiving resumes.
class KORVANE_APP_EXPORT BleTransport final : public Transport {
    Q_OBJECT

public:
    // Writes one application line to the journal.
    using JournalCallback = std::function<void(const QString& line)>;

    static constexpr QStringView serviceUuid = u"6ba1b218-15a8-461f-9fa8-5dcae273eafd";
    static constexpr QStringView toRadioUuid = u"f75c76d2-129e-4dad-a1dd-7866124401e7";
    static constexpr QStringView fromRadioUuid = u"2c55e69e-4993-11ed-b878-0242ac120002";
    static constexpr QStringView fromNumUuid = u"ed9da18c-a800-4f66-a670-aa7547e34453";
    static constexpr QStringView logRadioUuid = u"5a3d6e49-06e6-4423-9944-e9de8cdf9547";

    static constexpr std::chrono::seconds connectTimeLimit { 20 };
    static constexpr int discoveryAttempts = 8;
    static constexpr std::chrono::milliseconds discoveryRetryDelay { 1500 };
    static constexpr int requestedMtu = 512;
    static constexpr std::chrono::seconds disconnectTimeLimit { 5 };

    // `deviceId` is the platform's identifier of the device, `name` its display name. Without a
    // central the platform's (Qt Bluetooth) is used.
    BleTransport(QString deviceId, QString name, JournalCallback journal,
        Clock& clock = Clock::system(), std::unique_ptr<BleCentral> central = nullptr,
        QObject* parent = nullptr);
    ~BleTransport() override;

    QString deviceId() const { return m_deviceId; }
    QString name() const { return m_name; }

    // "BLE name (deviceId)".
    QString description() const override;
    QCoro::Task<void> connect() override;
    QCoro::Task<void> send(QByteArray message) override;
    QCoro::Task<void> close() override;

    // UUID texts compared ignoring case.
    static bool sameUuid(QStringView a, QStringView b);

protected:
    void receivePausedChanged() override;

private:
    QCoro::Task<QList<BleServiceInfo>> discoverWithRetry();
    void requestDrain();
    QCoro::Task<void> drain();
    void onValue(const QString& characteristic, const QByteArray& value);
    void journal(const QString& line) const;
    // The characteristic of the mesh service with this UUID, as the platform spells it.
    QString characteristic(QStringView uuid) const;

    QString m_deviceId;
    QString m_name;
    JournalCallback m_journal;
    Clock& m_clock;
    std::unique_ptr<BleCentral> m_central;
    QList<QMetaObject::Connection> m_subscriptions;
    BleServiceInfo m_service;
    bool m_connectStarted = false;
    bool m_open = false; // connect() succeeded and close() has not run
    bool m_draining = false;
    bool m_drainAgain = false;
    // A drain was wanted while receiving was paused.
    bool m_drainOnResume = false;
    bool m_hasLogRadio = false;
};

} // namespace korvane
