#include "mirror/mirror_state.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString mirrorStateName(MirrorState state)
{
    switch (state) {
    case MirrorState::idle:
        return u"idle"_s;
    case MirrorState::connecting:
        return u"connecting"_s;
    case MirrorState::connected:
        return u"connected"_s;
    case MirrorState::waiting:
        return u"waiting"_s;
    }
    return {};
}

} // namespace korvane
