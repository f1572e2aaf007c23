#pragma once

#include "core/transport/ble_central.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace korvane::test {

// A Bluetooth LE central whose device the test scripts. Every operation completes a few event
// loop turns later, as a platform's would, and is recorded in `calls`. Services and
// characteristics must be named exactly as `services` spells them (an unknown one fails), so a
// test with upper-case UUIDs proves that the caller uses the platform's spelling.
class FakeBleCentral final : public BleCentral {
    Q_OBJECT

public:
    using BleCentral::BleCentral;
    ~FakeBleCentral() override;

    // The radio's mesh service with toRadio, fromRadio, fromNum and, if asked, logRadio.
    static BleServiceInfo meshService(bool withLogRadio = true);
    static BleServiceInfo upperCased(BleServiceInfo service);

    QCoro::Task<void> connectToDevice(QString deviceId) override;
    QCoro::Task<QList<BleServiceInfo>> discoverServices() override;
    QCoro::Task<int> requestMtu(int mtu) override;
    QCoro::Task<void> enableNotifications(QString service, QString characteristic) override;
    QCoro::Task<QByteArray> read(QString service, QString characteristic) override;
    QCoro::Task<void> write(QString service, QString characteristic, QByteArray value) override;
    QCoro::Task<void> disconnectFromDevice() override;

    // Emits a notification of `characteristic` of the first service.
    void notify(const QString& characteristic, const QByteArray& value = QByteArray(1, '\x01'));
    // The device reports that the link is gone.
    void dropLink();

    // --- the script
    QString connectError; // connectToDevice fails with this text
    bool connectHangs = false; // connectToDevice completes only when the link ends
    QStringList discoveryErrors; // the first attempts fail with these texts, one each
    QList<BleServiceInfo> services { meshService() };
    std::optional<QString> mtuError; // requestMtu fails with this text
    int mtu = 247;
    QString notifyError; // enableNotifications fails with this text
    QString writeError; // write fails with this text
    QList<QByteArray> fromRadio; // what reads of fromRadio return in turn; then empty values
    int failRead = 0; // the read with this number (from 1) fails
    // Run as a discovery attempt (from 1) or a read (from 1) starts.
    std::function<void(int attempt)> onDiscover;
    std::function<void(int read)> onRead;

    // --- what happened
    QStringList calls; // "connect ID", "discover", "mtu N", "notify UUID", "read → HEX|empty",
                       // "write HEX", "disconnect"
    int reads = 0;
    int discoveries = 0;
    QList<QByteArray> writes;

Q_SIGNALS:
    // The link ended (dropped or disconnected); releases a hanging connect.
    void linkEnded();

private:
    // Resumes the caller a few event loop turns later; false when the central is gone.
    QCoro::Task<bool> later();
    void checkKnown(const QString& service, const QString& characteristic) const;

    bool m_connected = false;
};

} // namespace korvane::test
