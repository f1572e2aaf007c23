#include "ui/map/polyline_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korvane {
namespace {

    double segmentLength(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

    // The unit normal (dy, −dx) / length of a segment; none for a zero-length one.
    std::optional<QPointF> normalOf(QPointF a, QPointF b)
    {
        const double len = segmentLength(a, b);
        if (len <= 1e-9)
            return std::nullopt;
        return QPointF((b.y() - a.y()) / len, -(b.x() - a.x()) / len);
    }

    // Liang–Barsky: the part t0..t1 of a→b inside the rectangle, if any.
    bool clipSegment(QPointF a, QPointF b, const QRectF& rect, double& t0, double& t1)
    {
        t0 = 0;
        t1 = 1;
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double p[] = { -dx, dx, -dy, dy };
        const double q[] = { a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(),
            rect.bottom() - a.y() };
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0)
                    return false;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            if (t0 > t1)
                return false;
        }
        return true;
    }

} // namespace

double PolylineGeometry::length(const QList<QPointF>& points)
{
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += segmentLength(points[i - 1], points[i]);
    return total;
}

QList<QPointF> PolylineGeometry::offset(const QList<QPointF>& points, double offset)
{
    if (offset == 0 || points.size() < 2)
        return points;
    // Each point takes the normals of the nearest non-empty segments before and after it.
    const qsizetype count = points.size();
    QList<std::optional<QPointF>> before(count);
    QList<std::optional<QPointF>> after(count);
    std::optional<QPointF> last;
    for (qsizetype i = 1; i < count; ++i) {
        if (const auto n = normalOf(points[i - 1], points[i]))
            last = n;
        before[i] = last;
    }
    last.reset();
    for (qsizetype i = count - 2; i >= 0; --i) {
        if (const auto n = normalOf(points[i], points[i + 1]))
            last = n;
        after[i] = last;
    }
    QList<QPointF> moved;
    moved.reserve(count);
    const double limit = 4 * std::abs(offset);
    for (qsizetype i = 0; i < count; ++i) {
        const auto& a = before[i] ? before[i] : after[i];
        const auto& b = after[i] ? after[i] : before[i];
        if (!a || !b) {
            moved.append(points[i]);
            continue;
        }
        QPointF miter = *a + *b;
        const double len = std::hypot(miter.x(), miter.y());
        if (len <= 1e-9) {
            // The line turns straight back: push out along the incoming normal.
            moved.append(points[i] + *a * offset);
            continue;
        }
        miter /= len;
        const double cosine = miter.x() * a->x() + miter.y() * a->y();
        const double reach = std::min(limit, std::abs(offset / cosine));
        moved.append(points[i] + miter * (offset < 0 ? -reach : reach));
    }
    return moved;
}

double PolylineGeometry::dashStretch(double length, const QList<double>& pattern, bool closed)
{
    double period = 0;
    for (double part : pattern)
        period += std::max(0.0, part);
    if (period <= 0 || !std::isfinite(length) || length <= 0)
        return 1;
    const double dash = std::max(0.0, pattern.isEmpty() ? 0.0 : pattern.first());
    if (closed) {
        const double whole = std::floor(length / period);
        return whole >= 1 ? length / (whole * period) : 1;
    }
    if (length < period + dash)
        return 1;
    const double whole = std::floor((length - dash) / period);
    return length / (whole * period + dash);
}

QList<PolylineRun> PolylineGeometry::clip(const QList<QPointF>& points, const QRectF& rect)
{
    QList<PolylineRun> runs;
    if (points.size() < 2 || rect.isEmpty())
        return runs;
    double travelled = 0;
    bool open = false;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const double len = segmentLength(a, b);
        double t0 = 0;
        double t1 = 1;
        if (!clipSegment(a, b, rect, t0, t1)) {
            open = false;
            travelled += len;
            continue;
        }
        const QPointF entry = a + (b - a) * t0;
        const QPointF exit = a + (b - a) * t1;
        if (open && t0 == 0) {
            runs.last().points.append(exit);
        } else {
            runs.append(PolylineRun { { entry, exit }, travelled + len * t0 });
        }
        open = t1 >= 1;
        travelled += len;
    }
    return runs;
}

QList<QPointF> PolylineGeometry::clipPolygon(const QList<QPointF>& polygon, const QRectF& rect)
{
    QList<QPointF> output = polygon;
    if (output.size() > 1 && output.first() == output.last())
        output.removeLast();
    // One pass per edge: keep what lies inside it, cutting the crossing segments.
    const auto pass = [](const QList<QPointF>& input, auto inside, auto cross) {
        QList<QPointF> result;
        if (input.isEmpty())
            return result;
        QPointF previous = input.last();
        for (const QPointF& current : input) {
            const bool currentIn = inside(current);
            const bool previousIn = inside(previous);
            if (currentIn) {
                if (!previousIn)
                    result.append(cross(previous, current));
                result.append(current);
            } else if (previousIn) {
                result.append(cross(previous, current));
            }
            previous = current;
        }
        return result;
    };
    const auto atX = [](double x) {
        return [x](QPointF a, QPointF b) {
            const double t = (x - a.x()) / (b.x() - a.x());
            return QPointF(x, a.y() + (b.y() - a.y()) * t);
        };
    };
    const auto atY = [](double y) {
        return [y](QPointF a, QPointF b) {
            const double t = (y - a.y()) / (b.y() - a.y());
            return QPointF(a.x() + (b.x() - a.x()) * t, y);
        };
    };
    output = pass(
        output, [&](QPointF p) { return p.x() >= rect.left(); }, atX(rect.left()));
    output = pass(
        output, [&](QPointF p) { return p.x() <= rect.right(); }, atX(rect.right()));
    output = pass(
        output, [&](QPointF p) { return p.y() >= rect.top(); }, atY(rect.top()));
    output = pass(
        output, [&](QPointF p) { return p.y() <= rect.bottom(); }, atY(rect.bottom()));
    if (output.size() < 3)
        return {};
    return output;
}

QRectF PolylineGeometry::bounds(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    double left = points.first().x(), right = left;
    double top = points.first().y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace korvane
