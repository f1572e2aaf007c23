/*
 * Talks to one Bluetooth LE device through Qt's controller and service objects and turns their
 * signals into coroutines. An operation that waits on the device wires a PendingWait to the
 * signals of success and failure, makes the Qt call, and awaits the first outcome, which checked()
 * usually turns into a return or a TransportError. Reads, writes and enabling notifications take
 * turns through m_gattQueue. connectToDevice() has to come first and discoverServices() second,
 * because those three accept only services whose details are already discovered.
 */
#include "core/transport/qt_ble_central.h"

#include "core/transport/pending_wait.h"
#include "core/transport/transport_error.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // How one platform operation ended.
    struct Reply {
        // `error` carries text only when `ok` is false, and `value` is filled only by read().
        bool ok = false;
        QString error;
        QByteArray value;
    };

    Reply succeeded(QByteArray value = {}) { return Reply { true, {}, std::move(value) }; }
    Reply failed(QString error) { return Reply { false, std::move(error), {} }; }

    // The reply of a finished wait; raises `goneText` when the operation's owner went away while
    // it waited, or the operation's own error. Callers await first and check afterwards, so
    // liveness is read after resuming.
    Reply checked(Reply reply, bool alive, const QString& goneText)
    {
        // Liveness is tested before the outcome: callers go on to use the owner, so even a
        // successful reply must not let them continue once it is gone.
        if (!alive)
            throw TransportError(goneText);
        if (!reply.ok)
            throw TransportError(reply.error);
        return reply;
    }

    // The characteristic `uuid` of `service`; raises when the service has none.
    QLowEnergyCharacteristic characteristicOf(QLowEnergyService* service, const QString& uuid)
    {
        const QLowEnergyCharacteristic characteristic
            = service->characteristic(QBluetoothUuid(uuid));
        // Qt answers an unknown UUID with an invalid characteristic rather than an error, so it
        // has to be tested here.
        if (!characteristic.isValid())
            throw TransportError(u"характеристика %1 не найдена"_s.arg(uuid));
        return characteristic;
    }

    QString controllerErrorText(QLowEnergyController::Error error)
    {
        // There is no default branch, so a compiler can warn about an enumerator without a case.
        // Values that have no text of their own leave the switch and get the general one.
        switch (error) {
        case QLowEnergyController::UnknownRemoteDeviceError:
            return u"устройство не известно системе (нужен повторный поиск)"_s;
        case QLowEnergyController::NetworkError:
            return u"ошибка связи с устройством"_s;
        case QLowEnergyController::InvalidBluetoothAdapterError:
            return u"нет Bluetooth-адаптера"_s;
        case QLowEnergyController::ConnectionError:
            return u"не удалось подключиться к устройству"_s;
        case QLowEnergyController::RemoteHostClosedError:
            return u"устройство разорвало соединение"_s;
        case QLowEnergyController::AuthorizationError:
            return u"устройство отказало в доступе (сопряжение?)"_s;
        case QLowEnergyController::MissingPermissionsError:
            return u"нет разрешения на использование Bluetooth"_s;
        case QLowEnergyController::NoError:
        case QLowEnergyController::UnknownError:
        case QLowEnergyController::AdvertisingError:
            break;
        }
        return u"неизвестная ошибка Bluetooth"_s;
    }

    QString serviceErrorText(QLowEnergyService::ServiceError error)
    {
        switch (error) {
        case QLowEnergyService::OperationError:
            return u"операция недоступна в текущем состоянии соединения"_s;
        case QLowEnergyService::CharacteristicWriteError:
            return u"запись характеристики не удалась"_s;
        case QLowEnergyService::DescriptorWriteError:
            return u"не удалось включить уведомления"_s;
        case QLowEnergyService::CharacteristicReadError:
            return u"чтение характеристики не удалось"_s;
        case QLowEnergyService::DescriptorReadError:
            return u"чтение дескриптора не удалось"_s;
        case QLowEnergyService::NoError:
        case QLowEnergyService::UnknownError:
            break;
        }
        return u"неизвестная ошибка GATT"_s;
    }

    // Ends `wait` with a failure when the link ends under it: the service turns invalid (the
    // device disconnected) or goes away with the central.
    void failOnLinkEnd(PendingWait<Reply>& wait, QLowEnergyService* service)
    {
        // The lambdas hold `wait` by reference. With its context as the receiver, the connections
        // disappear together with the wait and cannot reach a dead one.
        QObject::connect(service, &QLowEnergyService::stateChanged, wait.context(),
            [&wait](QLowEnergyService::ServiceState state) {
                if (state == QLowEnergyService::InvalidService)
                    wait.settle(failed(u"соединение разорвано"_s));
            });
        QObject::connect(service, &QObject::destroyed, wait.context(),
            [&wait] { wait.settle(failed(u"соединение закрыто"_s)); });
    }

    // Ends `wait` with the controller's error, with `endText` when the link drops, or with
    // `goneText` when the controller is destroyed.
    void failOnControllerEnd(PendingWait<Reply>& wait, QLowEnergyController* controller,
        const QString& endText, const QString& goneText)
    {
        // One failure may raise both an error and a change of state. The first to arrive settles
        // the wait and so decides the text.
        QObject::connect(controller, &QLowEnergyController::errorOccurred, wait.context(),
            [&wait](QLowEnergyController::Error error) {
                wait.settle(failed(controllerErrorText(error)));
            });
        QObject::connect(controller, &QLowEnergyController::stateChanged, wait.context(),
            [&wait, endText](QLowEnergyController::ControllerState state) {
                if (state == QLowEnergyController::UnconnectedState)
                    wait.settle(failed(endText));
            });
        QObject::connect(controller, &QObject::destroyed, wait.context(),
            [&wait, goneText] { wait.settle(failed(goneText)); });
    }

    // Ends `wait` with the service's error when it is one of `kinds` (Qt reports errors per
    // service, not per operation).
    void failOnServiceError(PendingWait<Reply>& wait, QLowEnergyService* service,
        std::initializer_list<QLowEnergyService::ServiceError> kinds)
    {
        // `kinds` is copied into a QList because an initializer_list does not own its elements:
        // they are gone once the caller's statement ends, long before an error may arrive.
        QObject::connect(service, &QLowEnergyService::errorOccurred, wait.context(),
            [&wait, kinds = QList<QLowEnergyService::ServiceError>(kinds)](
                QLowEnergyService::ServiceError error) {
                if (kinds.contains(error))
                    wait.settle(failed(serviceErrorText(error)));
            });
    }

    QBluetoothDeviceInfo deviceInfo(const QString& deviceId)
    {
        QBluetoothDeviceInfo info;
        // The id is parsed both ways and the address wins. Text that is neither an address nor a
        // UUID raises before any controller is created.
        const QBluetoothAddress address(deviceId);
        const QBluetoothUuid uuid(deviceId);
        if (!address.isNull())
            info = QBluetoothDeviceInfo(address, QString(), 0);
        else if (!uuid.isNull()) // the platforms that hide addresses name devices by UUID
            info = QBluetoothDeviceInfo(uuid, QString(), 0);
        else
            throw TransportError(u"неверный идентификатор устройства «%1»"_s.arg(deviceId));
        // An address or UUID alone does not say which kind of Bluetooth the device speaks, so Low
        // Energy is stated explicitly.
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        return info;
    }

} // namespace

QtBleCentral::QtBleCentral(QObject* parent)
    : BleCentral(parent)
{
}

QtBleCentral::~QtBleCentral()
{
    // Operations still waiting for their turn fail instead of waiting for ever.
    for (PendingWait<bool>* waiting : std::exchange(m_gattQueue, {}))
        waiting->settle(false);
    // No signal of ours may reach listeners from a half-destroyed central.
    if (m_controller) {
        m_controller->disconnect(this);
        for (const auto& service : std::as_const(m_services)) {
            if (service)
                service->disconnect(this);
        }
        // The controller and the service objects are children of this object and are destroyed
        // after this body. Their destroyed signals settle the waits that are still open on them,
        // so those coroutines end too.
        m_controller->disconnectFromDevice();
    }
}

// Lower case without braces is the one spelling used for the UUIDs that discoverServices() and
// valueChanged report, so they can be compared as text.
QString QtBleCentral::uuidText(const QBluetoothUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

QCoro::Task<void> QtBleCentral::connectToDevice(QString deviceId)
{
    // m_controller is not cleared when an attempt fails or the link drops, so a central serves a
    // single attempt while its controller exists. An id that deviceInfo() refuses raises before
    // m_controller is set and does not use up that attempt.
    if (m_controller)
        throw TransportError(u"подключение уже выполнялось"_s);
    QPointer<QtBleCentral> self(this);
    QPointer<QLowEnergyController> controller
        = QLowEnergyController::createCentral(deviceInfo(deviceId), this);
    m_controller = controller;
    // These two connections have the central as receiver and therefore outlast the wait below,
    // reporting the link after this coroutine has ended.
    QObject::connect(controller, &QLowEnergyController::connected, this, [this] {
        m_connected = true;
        Q_EMIT connectionChanged(true);
    });
    QObject::connect(controller, &QLowEnergyController::disconnected, this, [this] {
        // connectionChanged(false) follows only an earlier true: an attempt that fails before the
        // link is up changes nothing for listeners.
        if (!std::exchange(m_connected, false))
            return;
        Q_EMIT connectionChanged(false);
    });

    // The wait is wired up before connectToDevice() is called, so a signal emitted inside that
    // call is not lost. A wait that is already settled lets co_await continue without suspending.
    PendingWait<Reply> wait;
    QObject::connect(controller, &QLowEnergyController::connected, wait.context(),
        [&wait] { wait.settle(succeeded()); });
    failOnControllerEnd(wait, controller, u"подключение прервано"_s, u"подключение прервано"_s);
    controller->connectToDevice();
    const Reply reply = co_await wait;
    checked(reply, self, u"подключение прервано"_s);
}

QCoro::Task<QList<BleServiceInfo>> QtBleCentral::discoverServices()
{
    QPointer<QtBleCentral> self(this);
    QPointer<QLowEnergyController> controller = m_controller;
    // DiscoveredState is accepted as well, so that a call after a failed or finished discovery can
    // pick up the services that still lack details.
    if (!controller
        || (controller->state() != QLowEnergyController::ConnectedState
            && controller->state() != QLowEnergyController::DiscoveredState))
        throw TransportError(u"нет соединения с устройством"_s);

    // Qt discovers the service list once per connection; a later attempt goes on from it.
    if (controller->state() == QLowEnergyController::ConnectedState) {
        PendingWait<Reply> wait;
        QObject::connect(controller, &QLowEnergyController::discoveryFinished, wait.context(),
            [&wait] { wait.settle(succeeded()); });
        failOnControllerEnd(wait, controller, u"соединение разорвано"_s, u"соединение закрыто"_s);
        controller->discoverServices();
        const Reply reply = co_await wait;
        // The controller is checked along with the central because its service list is read right
        // after this.
        checked(reply, self && controller, u"соединение закрыто"_s);
    }

    QList<BleServiceInfo> services;
    const QList<QBluetoothUuid> uuids = controller->services();
    // Services are handled one after another: the details of the next are requested only when
    // those of the current one are in. The first failure ends the whole call, but service objects
    // already discovered stay in m_services for a later attempt.
    for (const QBluetoothUuid& uuid : uuids) {
        QPointer<QLowEnergyService> service = serviceObject(uuid);
        if (!service)
            throw TransportError(u"сервис %1 недоступен"_s.arg(uuidText(uuid)));
        if (service->state() != QLowEnergyService::RemoteServiceDiscovered) {
            PendingWait<Reply> wait;
            // The signals are connected before the state is examined. RemoteService starts a
            // discovery, RemoteServiceDiscovering merely waits for the running one, and a state
            // such as InvalidService settles the wait with a failure at once. SkipValueDiscovery
            // leaves the characteristic values unread; read() fetches them on demand.
            QObject::connect(service, &QLowEnergyService::stateChanged, wait.context(),
                [&wait](QLowEnergyService::ServiceState state) {
                    if (state == QLowEnergyService::RemoteServiceDiscovered)
                        wait.settle(succeeded());
                });
            failOnLinkEnd(wait, service);
            failOnServiceError(wait, service,
                { QLowEnergyService::UnknownError, QLowEnergyService::OperationError,
                    QLowEnergyService::CharacteristicReadError,
                    QLowEnergyService::DescriptorReadError });
            // A discovery left running by an earlier attempt is waited for, not restarted.
            if (service->state() == QLowEnergyService::RemoteService)
                service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
            else if (service->state() != QLowEnergyService::RemoteServiceDiscovering)
                wait.settle(failed(u"сервис %1 недоступен"_s.arg(uuidText(uuid))));
            const Reply reply = co_await wait;
            checked(reply, self && service, u"соединение закрыто"_s);
        }
        BleServiceInfo info { uuidText(uuid), {} };
        const QList<QLowEnergyCharacteristic> characteristics = service->characteristics();
        for (const QLowEnergyCharacteristic& characteristic : characteristics)
            info.characteristics << uuidText(characteristic.uuid());
        services << info;
    }
    co_return services;
}

QCoro::Task<int> QtBleCentral::requestMtu(int /*mtu*/)
{
    // Qt 6.4 has no way to ask for an MTU; BlueZ exchanges the largest one it can on connect.
    const int current = m_controller ? m_controller->mtu() : -1;
    if (current > 0)
        throw TransportError(u"Qt Bluetooth не умеет запрашивать MTU, действует %1"_s.arg(current));
    throw TransportError(u"Qt Bluetooth не умеет запрашивать MTU"_s);
    // Not reached, but the co_return makes this function a coroutine, so the errors above travel
    // in the task and surface where it is awaited, as with the other operations.
    co_return 0;
}

// The strings are taken by value because the coroutine may suspend for its turn before it uses
// them, and a reference could outlive the caller's string.
QCoro::Task<void> QtBleCentral::enableNotifications(QString serviceUuid, QString characteristicUuid)
{
    QPointer<QtBleCentral> self(this);
    co_await takeGattTurn();
    // Created only after the turn was granted, so an operation that was refused passes nothing on.
    // From here the guard hands the turn over on return and on any exception, unless the central
    // is gone by then.
    const auto turn = qScopeGuard([self] {
        if (self)
            self->passGattTurn();
    });
    // Looked up after the turn was granted, not before: the link may have dropped during the wait,
    // and the service would no longer be usable.
    QPointer<QLowEnergyService> service = discoveredService(serviceUuid);
    const QLowEnergyCharacteristic characteristic
        = service->characteristic(QBluetoothUuid(characteristicUuid));
    if (!characteristic.isValid())
        throw TransportError(u"характеристика %1 не найдена"_s.arg(characteristicUuid));
    const QLowEnergyDescriptor config = characteristic.clientCharacteristicConfiguration();
    if (!config.isValid())
        throw TransportError(u"характеристика %1 не умеет уведомлять"_s.arg(characteristicUuid));
    // A characteristic that offers both ways gets notifications; one without the Notify property
    // gets indications.
    const QByteArray value = characteristic.properties().testFlag(QLowEnergyCharacteristic::Notify)
        ? QLowEnergyCharacteristic::CCCDEnableNotification
        : QLowEnergyCharacteristic::CCCDEnableIndication;

    PendingWait<Reply> wait;
    // The signal covers the whole service, so only the write of this very descriptor ends the
    // wait.
    QObject::connect(service, &QLowEnergyService::descriptorWritten, wait.context(),
        [&wait, config](const QLowEnergyDescriptor& descriptor, const QByteArray&) {
            if (descriptor == config)
                wait.settle(succeeded());
        });
    failOnLinkEnd(wait, service);
    failOnServiceError(wait, service,
        { QLowEnergyService::DescriptorWriteError, QLowEnergyService::OperationError,
            QLowEnergyService::UnknownError });
    service->writeDescriptor(config, value);
    const Reply reply = co_await wait;
    checked(reply, self, u"соединение закрыто"_s);
}

QCoro::Task<QByteArray> QtBleCentral::read(QString serviceUuid, QString characteristicUuid)
{
    QPointer<QtBleCentral> self(this);
    co_await takeGattTurn();
    const auto turn = qScopeGuard([self] {
        if (self)
            self->passGattTurn();
    });
    // Raises when the service is not discovered, so the pointer is not null on the next line.
    QPointer<QLowEnergyService> service = discoveredService(serviceUuid);
    const QLowEnergyCharacteristic characteristic = characteristicOf(service, characteristicUuid);
    const QBluetoothUuid uuid = characteristic.uuid();

    PendingWait<Reply> wait;
    // characteristicRead is emitted for any characteristic of the service, hence the match by
    // UUID.
    QObject::connect(service, &QLowEnergyService::characteristicRead, wait.context(),
        [&wait, uuid](const QLowEnergyCharacteristic& read, const QByteArray& value) {
            if (read.uuid() == uuid)
                wait.settle(succeeded(value));
        });
    failOnLinkEnd(wait, service);
    failOnServiceError(wait, service,
        { QLowEnergyService::CharacteristicReadError, QLowEnergyService::OperationError,
            QLowEnergyService::UnknownError });
    // When the service is in no state to be read, Qt reports OperationError from inside this call.
    // The connections above already exist, so the wait is settled before it is awaited.
    service->readCharacteristic(characteristic);
    Reply reply = co_await wait;
    reply = checked(std::move(reply), self, u"соединение закрыто"_s);
    // `value` is a member of a local and would be copied without the explicit move.
    co_return std::move(reply.value);
}

// The value is kept in the coroutine's own frame while it waits for its turn, so the caller may
// reuse its buffer at once.
QCoro::Task<void> QtBleCentral::write(
    QString serviceUuid, QString characteristicUuid, QByteArray value)
{
    QPointer<QtBleCentral> self(this);
    co_await takeGattTurn();
    const auto turn = qScopeGuard([self] {
        if (self)
            self->passGattTurn();
    });
    QPointer<QLowEnergyService> service = discoveredService(serviceUuid);
    const QLowEnergyCharacteristic characteristic = characteristicOf(service, characteristicUuid);
    const QBluetoothUuid uuid = characteristic.uuid();

    PendingWait<Reply> wait;
    QObject::connect(service, &QLowEnergyService::characteristicWritten, wait.context(),
        [&wait, uuid](const QLowEnergyCharacteristic& written, const QByteArray&) {
            if (written.uuid() == uuid)
                wait.settle(succeeded());
        });
    failOnLinkEnd(wait, service);
    failOnServiceError(wait, service,
        { QLowEnergyService::CharacteristicWriteError, QLowEnergyService::OperationError,
            QLowEnergyService::UnknownError });
    // The response is what completes this operation: Qt emits characteristicWritten only for
    // writes with response, so the other mode would leave the wait without a sign of success.
    service->writeCharacteristic(characteristic, value, QLowEnergyService::WriteWithResponse);
    const Reply reply = co_await wait;
    checked(reply, self, u"соединение закрыто"_s);
}

// Takes no GATT turn, so it can cut a running operation short; that operation then fails through
// failOnLinkEnd(). Without a controller or a link there is nothing to do, and it returns at once.
QCoro::Task<void> QtBleCentral::disconnectFromDevice()
{
    QPointer<QLowEnergyController> controller = m_controller;
    if (!controller || controller->state() == QLowEnergyController::UnconnectedState)
        co_return;
    PendingWait<Reply> wait;
    QObject::connect(controller, &QLowEnergyController::stateChanged, wait.context(),
        [&wait](QLowEnergyController::ControllerState state) {
            if (state == QLowEnergyController::UnconnectedState)
                wait.settle(succeeded());
        });
    // A destroyed controller holds no link any more, so this counts as success as well.
    QObject::connect(
        controller, &QObject::destroyed, wait.context(), [&wait] { wait.settle(succeeded()); });
    controller->disconnectFromDevice();
    // Covers a link that is already down when the call returns; a second settle() is ignored. The
    // controller is tested again because a handler that ran inside the call may have destroyed it.
    if (controller && controller->state() == QLowEnergyController::UnconnectedState)
        wait.settle(succeeded());
    // Each path settles with success and no member is used afterwards, so neither the reply nor
    // the central's liveness is checked.
    co_await wait;
}

// Waits until no other read, write or enabling of notifications is running. Qt reports errors per
// service, so two operations at once could each take the other's error for its own. A caller that
// gets through must call passGattTurn() when it is done, or the others wait on.
QCoro::Task<void> QtBleCentral::takeGattTurn()
{
    if (!m_gattBusy) {
        m_gattBusy = true;
        co_return;
    }
    QPointer<QtBleCentral> self(this);
    // The queue holds a bare pointer into this coroutine's frame. That works because the frame
    // stays suspended until the wait is settled, and both passGattTurn() and the destructor take
    // the entry out of the queue before settling it.
    PendingWait<bool> turn;
    m_gattQueue.append(&turn);
    const bool granted = co_await turn;
    // The central may also be destroyed between the grant and the resumption, so a granted turn
    // alone is not enough.
    if (!granted || !self)
        throw TransportError(u"соединение закрыто"_s);
}

// m_gattBusy stays true while the turn changes hands. If A runs while B and C wait, the end of A
// settles B; an operation D that arrives before B has resumed still finds the flag set and queues
// behind C.
void QtBleCentral::passGattTurn()
{
    // The turn goes straight to the oldest waiting operation, so none can overtake it.
    if (m_gattQueue.isEmpty())
        m_gattBusy = false;
    else
        m_gattQueue.takeFirst()->settle(true);
}

QLowEnergyService* QtBleCentral::serviceObject(const QBluetoothUuid& uuid)
{
    // One object per UUID is kept and reused, so a repeated discovery sees the state reached
    // earlier and valueChanged is not connected twice.
    if (QLowEnergyService* known = m_services.value(uuid))
        return known;
    if (!m_controller)
        return nullptr;
    QLowEnergyService* service = m_controller->createServiceObject(uuid, this);
    if (!service)
        return nullptr;
    m_services.insert(uuid, service);
    // Connected once, when the object is created, so values the device sends on its own reach
    // listeners whichever operation is running. The lambda may hold the bare pointer because the
    // connection ends with the service.
    QObject::connect(service, &QLowEnergyService::characteristicChanged, this,
        [this, service](const QLowEnergyCharacteristic& characteristic, const QByteArray& value) {
            Q_EMIT valueChanged(
                uuidText(service->serviceUuid()), uuidText(characteristic.uuid()), value);
        });
    return service;
}

// Returns a service that is ready for GATT operations and is not null, or raises. A service object
// that is known but not in the discovered state, as after the link dropped, is refused just like
// an unknown UUID.
QLowEnergyService* QtBleCentral::discoveredService(const QString& uuid) const
{
    QLowEnergyService* service = m_services.value(QBluetoothUuid(uuid));
    if (!service || service->state() != QLowEnergyService::RemoteServiceDiscovered)
        throw TransportError(u"сервис %1 не найден"_s.arg(uuid));
    return service;
}

} // namespace korvane
