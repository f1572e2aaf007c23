/*
 * Formats node numbers as fixed-width text ids and converts degrees to integers scaled by 1e7,
 * clamping at the integer limits.
 */
#include "core/proto/mesh.h"

#include <cmath>
#include <limits>

namespace korvane::proto {

QString nodeIdString(quint32 nodeNum)
{
    static constexpr char digits[] = "0123456789abcdef";
    // The loop overwrites positions 8 down to 1, leaving the mark at 0 and keeping leading zeros:
    // 0x1a2b gives "!00001a2b".
    QString text(9, QLatin1Char('!'));
    for (int i = 8; i >= 1; --i) {
        text[i] = QLatin1Char(digits[nodeNum & 0xFu]);
        nodeNum >>= 4;
    }
    return text;
}

qint32 degreesE7(double degrees)
{
    // NaN would fail both limit tests below and reach the cast.
    if (std::isnan(degrees))
        return 0;
    const double scaled = std::round(degrees * 1e7);
    // Limits are tested before the cast, because converting an out-of-range double is undefined.
    // 180 degrees gives 1800000000, which fits; 215 degrees clamps to 2147483647.
    if (scaled >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (scaled <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(scaled);
}

} // namespace korvane::proto
