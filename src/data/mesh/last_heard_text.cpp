/*
 * Turns the gap between two moments into a short Russian phrase in the largest fitting unit.
 */
#include "data/mesh/last_heard_text.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString lastHeardText(const QDateTime& moment, const QDateTime& now)
{
    const qint64 seconds = (now.toMSecsSinceEpoch() - moment.toMSecsSinceEpoch()) / 1000;
    if (seconds < 60)
        return u"только что"_s;
    if (seconds < 3600)
        return QString::number(seconds / 60) + u" мин назад"_s;
    // 7199 seconds still read as 1 hour, since integer division drops the remainder.
    if (seconds < 86400)
        return QString::number(seconds / 3600) + u" ч назад"_s;
    return QString::number(seconds / 86400) + u" д назад"_s;
}

} // namespace korvane
