#include "ui/theme/node_color.h"

namespace korvane {

QColor nodeColor(quint32 nodeNum) { return QColor::fromRgb(0xFF000000u | (nodeNum & 0xFFFFFFu)); }

bool prefersBlackText(const QColor& background)
{
    const QColor rgb = background.toRgb();
    const int weighted = 299 * rgb.red() + 587 * rgb.green() + 114 * rgb.blue();
    // 0.6 on the 0..1 scale, times 1000 (the weights) and 255 (the channel range).
    return weighted > 153000;
}

QColor textColorOn(const QColor& background)
{
    return prefersBlackText(background) ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace korvane
