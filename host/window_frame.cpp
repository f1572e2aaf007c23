/*
 * Converts a window frame to text and back, and fits a frame onto the given screens.
 * parseWindowFrame() accepts the four comma-separated numbers windowFrameText() writes, within
 * fixed limits. clampWindowFrame() picks the screen with the largest overlap, or else the one
 * nearest the frame's centre, then shrinks and shifts the frame to lie inside it.
 */
#include "host/window_frame.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr int coordinateLimit = 1'000'000;
    constexpr int sizeLimit = 100'000;

    // Computed in 64 bits: 100,000 by 100,000 is 10,000,000,000, too large for a 32-bit int.
    qint64 area(const QRect& rect)
    {
        return rect.isEmpty() ? 0 : qint64(rect.width()) * qint64(rect.height());
    }

    // Zero for a point inside. For (2000, 500) and a 1920x1080 screen at the origin, right() is
    // 1919, so dx is 81, dy is 0 and the result is 6561.
    qint64 squaredDistance(const QPoint& point, const QRect& rect)
    {
        const qint64 dx = point.x() - std::clamp(point.x(), rect.left(), rect.right());
        const qint64 dy = point.y() - std::clamp(point.y(), rect.top(), rect.bottom());
        return dx * dx + dy * dy;
    }

} // namespace

std::optional<QRect> parseWindowFrame(QStringView text)
{
    const QList<QStringView> parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const auto [x, y, width, height] = values;
    if (std::abs(x) > coordinateLimit || std::abs(y) > coordinateLimit || width <= 0
        || height <= 0 || width > sizeLimit || height > sizeLimit)
        return std::nullopt;
    return QRect(x, y, width, height);
}

QString windowFrameText(const QRect& frame)
{
    return u"%1,%2,%3,%4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

QRect clampWindowFrame(const QRect& frame, const QList<QRect>& screens)
{
    const QRect* target = nullptr;
    qint64 bestOverlap = 0;
    for (const QRect& screen : screens) {
        const qint64 overlap = area(frame.intersected(screen));
        // Strictly greater, so the first screen wins a tie and one without overlap is never chosen
        // here.
        if (!screen.isEmpty() && overlap > bestOverlap) {
            bestOverlap = overlap;
            target = &screen;
        }
    }
    if (!target) {
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (const QRect& screen : screens) {
            const qint64 distance = squaredDistance(frame.center(), screen);
            if (!screen.isEmpty() && distance < nearest) {
                nearest = distance;
                target = &screen;
            }
        }
    }
    // With no usable screen the frame is returned unchanged.
    if (!target)
        return frame;
    const int width = std::min(frame.width(), target->width());
    const int height = std::min(frame.height(), target->height());
    // The width is already capped to the screen's, so the upper bound cannot fall below the lower
    // one, as std::clamp requires. An 800-wide frame at x = 1500 on a 1920-wide screen at 0 moves
    // to 1120.
    const int x = std::clamp(frame.x(), target->left(), target->left() + target->width() - width);
    const int y = std::clamp(frame.y(), target->top(), target->top() + target->height() - height);
    return QRect(x, y, width, height);
}

} // namespace korvane
