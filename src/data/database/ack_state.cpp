/*
 * Turns a delivery state into its declared name through a switch without a default; a number
 * outside the enum falls through and is given in decimal, so 6 reads "6".
 */
#include "data/database/ack_state.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString ackStateName(AckState state)
{
    switch (state) {
    case AckState::none:
        return u"none"_s;
    case AckState::pending:
        return u"pending"_s;
    case AckState::acked:
        return u"acked"_s;
    case AckState::failed:
        return u"failed"_s;
    case AckState::timeout:
        return u"timeout"_s;
    case AckState::notSent:
        return u"notSent"_s;
    }
    return QString::number(int(state));
}

} // namespace korvane
