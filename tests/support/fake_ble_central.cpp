#include "support/fake_ble_central.h"

#include "core/transport/ble_transport.h"
#include "core/transport/pending_wait.h"
#include "core/transport/transport_error.h"

#include "support/test_support.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace korvane::test {

FakeBleCentral::~FakeBleCentral() = default;

BleServiceInfo FakeBleCentral::meshService(bool withLogRadio)
{
    BleServiceInfo service { BleTransport::serviceUuid.toString(),
        { BleTransport::toRadioUuid.toString(), BleTransport::fromRadioUuid.toString(),
            BleTransport::fromNumUuid.toString() } };
    if (withLogRadio)
        service.characteristics << BleTransport::logRadioUuid.toString();
    return service;
}

BleServiceInfo FakeBleCentral::upperCased(BleServiceInfo service)
{
    service.uuid = service.uuid.toUpper();
    for (QString& characteristic : service.characteristics)
        characteristic = characteristic.toUpper();
    return service;
}

QCoro::Task<bool> FakeBleCentral::later()
{
    QPointer<FakeBleCentral> self(this);
    for (int turn = 0; turn < 2; ++turn) {
        PendingWait<bool> wait;
        QMetaObject::invokeMethod(
            wait.context(), [&wait] { wait.settle(true); }, Qt::QueuedConnection);
        co_await wait;
    }
    co_return !self.isNull();
}

void FakeBleCentral::checkKnown(const QString& service, const QString& characteristic) const
{
    for (const BleServiceInfo& known : services) {
        if (known.uuid == service && known.characteristics.contains(characteristic))
            return;
    }
    throw TransportError(u"нет характеристики %1 в сервисе %2"_s.arg(characteristic, service));
}

QCoro::Task<void> FakeBleCentral::connectToDevice(QString deviceId)
{
    QPointer<FakeBleCentral> self(this);
    calls << u"connect "_s + deviceId;
    if (connectHangs) {
        PendingWait<bool> wait;
        QObject::connect(
            this, &FakeBleCentral::linkEnded, wait.context(), [&wait] { wait.settle(true); });
        QObject::connect(this, &QObject::destroyed, wait.context(), [&wait] { wait.settle(true); });
        co_await wait;
        throw TransportError(u"подключение прервано"_s);
    }
    const bool alive = co_await later();
    if (!alive)
        throw TransportError(u"central gone"_s);
    if (!connectError.isEmpty())
        throw TransportError(connectError);
    m_connected = true;
    Q_EMIT connectionChanged(true);
}

QCoro::Task<QList<BleServiceInfo>> FakeBleCentral::discoverServices()
{
    const int attempt = ++discoveries;
    calls << u"discover"_s;
    if (onDiscover)
        onDiscover(attempt);
    const bool alive = co_await later();
    if (!alive)
        throw TransportError(u"central gone"_s);
    if (attempt <= discoveryErrors.size())
        throw TransportError(discoveryErrors.at(attempt - 1));
    // A copy: QCoro moves from whatever lvalue is co_returned.
    co_return QList<BleServiceInfo>(services);
}

QCoro::Task<int> FakeBleCentral::requestMtu(int mtuAsked)
{
    calls << u"mtu %1"_s.arg(mtuAsked);
    const bool alive = co_await later();
    if (!alive)
        throw TransportError(u"central gone"_s);
    if (mtuError)
        throw TransportError(*mtuError);
    co_return mtu;
}

QCoro::Task<void> FakeBleCentral::enableNotifications(QString service, QString characteristic)
{
    calls << u"notify "_s + characteristic;
    checkKnown(service, characteristic);
    const bool alive = co_await later();
    if (!alive)
        throw TransportError(u"central gone"_s);
    if (!notifyError.isEmpty())
        throw TransportError(notifyError);
}

QCoro::Task<QByteArray> FakeBleCentral::read(QString service, QString characteristic)
{
    checkKnown(service, characteristic);
    const int number = ++reads;
    if (onRead)
        onRead(number);
    const bool alive = co_await later();
    if (!alive)
        throw TransportError(u"central gone"_s);
    if (number == failRead) {
        calls << u"read → error"_s;
        throw TransportError(u"чтение не удалось"_s);
    }
    const QByteArray value = fromRadio.isEmpty() ? QByteArray() : fromRadio.takeFirst();
    calls << u"read → "_s + (value.isEmpty() ? u"empty"_s : hexText(value));
    co_return value;
}

QCoro::Task<void> FakeBleCentral::write(QString service, QString characteristic, QByteArray value)
{
    calls << u"write "_s + hexText(value);
    checkKnown(service, characteristic);
    const bool alive = co_await later();
    if (!alive)
        throw TransportError(u"central gone"_s);
    if (!writeError.isEmpty())
        throw TransportError(writeError);
    writes << value;
}

QCoro::Task<void> FakeBleCentral::disconnectFromDevice()
{
    calls << u"disconnect"_s;
    const bool alive = co_await later();
    if (!alive)
        co_return;
    Q_EMIT linkEnded();
    if (std::exchange(m_connected, false))
        Q_EMIT connectionChanged(false);
}

void FakeBleCentral::notify(const QString& characteristic, const QByteArray& value)
{
    Q_EMIT valueChanged(services.value(0).uuid, characteristic, value);
}

void FakeBleCentral::dropLink()
{
    Q_EMIT linkEnded();
    m_connected = false;
    Q_EMIT connectionChanged(false);
}

} // namespace korvane::test
