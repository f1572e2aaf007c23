#include "fake_ble_scanner.h"

#include "core/transport/transport_error.h"

namespace korvane::test {

QCoro::Task<void> FakeBleScanner::requestPermissions()
{
    if (permissionFailure)
        throw TransportError(*permissionFailure);
    co_return;
}

QCoro::Task<BleAdapterState> FakeBleScanner::adapterState() { co_return state; }

QCoro::Task<void> FakeBleScanner::startScan(QString serviceUuid)
{
    if (startFailure)
        throw TransportError(*startFailure);
    startedWith << serviceUuid;
    scanning = true;
    co_return;
}

QCoro::Task<void> FakeBleScanner::stopScan()
{
    ++stops;
    scanning = false;
    co_return;
}

} // namespace korvane::test
