/*
 * Maps each link state to fixed text spelled like its enumerator, so reordering the enumerators
 * leaves the names unchanged.
 */
#include "core/radio/radio_state.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString radioStateName(RadioState state)
{
    switch (state) {
    case RadioState::idle:
        return u"idle"_s;
    case RadioState::connecting:
        return u"connecting"_s;
    case RadioState::configuring:
        return u"configuring"_s;
    case RadioState::loadingNodes:
        return u"loadingNodes"_s;
    case RadioState::ready:
        return u"ready"_s;
    case RadioState::waitingReconnect:
        return u"waitingReconnect"_s;
    }
    // Reached only by a value outside the enumerators, such as a cast integer: 9 gives "9".
    return QString::number(static_cast<int>(state));
}

} // namespace korvane
