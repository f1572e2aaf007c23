#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QPointF>
#include <QRectF>

namespace korvane {

// One visible part of a polyline cut to a rectangle, and how far along the whole line it starts
// (so that dashes carry on across the cut).
struct PolylineRun {
    QList<QPointF> points;
    double startLength = 0;

    friend bool operator==(const PolylineRun&, const PolylineRun&) = default;
};

// Plane geometry of the map's lines and circles in view pixels. Pure functions.
struct KORVANE_APP_EXPORT PolylineGeometry {
    static double length(const QList<QPointF>& points);
    // The line moved sideways by `offset` pixels along each segment's normal (dy, −dx) / length,
    // which is to the left of the direction of travel on screen; corners are mitred, no further
    // out than four times the offset. Segments of zero length do not turn the line.
    static QList<QPointF> offset(const QList<QPointF>& points, double offset);
    // The factor (1 or more) that stretches a dash pattern so that it fits the line exactly: a
    // closed ring holds a whole number of patterns, an open line ends with a whole dash. 1 when
    // the line is shorter than one pattern or the pattern is empty.
    static double dashStretch(double length, const QList<double>& pattern, bool closed);
    // The parts of the line inside the rectangle, in order.
    static QList<PolylineRun> clip(const QList<QPointF>& points, const QRectF& rect);
    // The polygon cut to the rectangle (Sutherland–Hodgman); empty when nothing is inside.
    static QList<QPointF> clipPolygon(const QList<QPointF>& polygon, const QRectF& rect);
    // The smallest rectangle holding the points; null for none.
    static QRectF bounds(const QList<QPointF>& points);
};

} // namespace korvane
