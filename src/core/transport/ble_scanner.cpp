/*
 * Gives adapter states fixed names and anchors the abstract scanner's destructor.
 */
#include "core/transport/ble_scanner.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString bleAdapterStateName(BleAdapterState state)
{
    switch (state) {
    case BleAdapterState::unsupported:
        return u"unsupported"_s;
    case BleAdapterState::unauthorized:
        return u"unauthorized"_s;
    case BleAdapterState::poweredOff:
        return u"poweredOff"_s;
    case BleAdapterState::poweredOn:
        return u"poweredOn"_s;
    }
    // Reached by a value outside the enumerators, which thus reads as unsupported.
    return u"unsupported"_s;
}

BleScanner::~BleScanner() = default;

} // namespace korvane
