#include "core/proto/mesh.h"

namespace korvane::proto {

QString nodeIdString(quint32 nodeNum)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text(9, QLatin1Char('!'));
    for (int i = 8; i >= 1; --i) {
        text[i] = QLatin1Char(digits[nodeNum & 0xFu]);
        nodeNum >>= 4;
    }
    return text;
}

} // namespace korvane::proto
