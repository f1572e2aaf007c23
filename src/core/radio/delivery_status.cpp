/*
 * Gives a delivery status its text, bare or prefixed; toString builds on deliveryStatusName.
 */
#include "core/radio/delivery_status.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString deliveryStatusName(DeliveryStatus status)
{
    switch (status) {
    case DeliveryStatus::acked:
        return u"acked"_s;
    case DeliveryStatus::failed:
        return u"failed"_s;
    case DeliveryStatus::timeout:
        return u"timeout"_s;
    case DeliveryStatus::rejected:
        return u"rejected"_s;
    case DeliveryStatus::disconnected:
        return u"disconnected"_s;
    }
    // Reached only by a value outside the enumerators, for example one cast from 7, which yields
    // "7".
    return QString::number(static_cast<int>(status));
}

QString toString(DeliveryStatus status)
{
    return u"DeliveryStatus."_s + deliveryStatusName(status);
}

} // namespace korvane
