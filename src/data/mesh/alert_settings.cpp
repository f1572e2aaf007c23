/*
 * Maps an alert kind to its own switch.
 */
#include "data/mesh/alert_settings.h"

namespace korvane {

bool AlertSettings::wants(AlertKind kind) const
{
    switch (kind) {
    case AlertKind::direct:
        return direct;
    case AlertKind::reaction:
        return reaction;
    case AlertKind::reply:
        return reply;
    case AlertKind::mention:
        return mention;
    }
    // Reached only by a value outside the enum, which counts as unwanted.
    return false;
}

} // namespace korvane
