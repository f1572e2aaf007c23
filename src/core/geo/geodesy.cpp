/*
 * Computes distances, courses and circle outlines on a sphere and converts distances and points to
 * and from text. The functions take degrees and work in radians inside. They share no state, but
 * formatLatLon and parseLatLon have to agree on one text form.
 */
#include "core/geo/geodesy.h"

#include "core/common/number_text.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
    double degreesOf(double radians) { return radians * 180.0 / std::numbers::pi; }

} // namespace

// Half the central angle is asin(sqrt(h)), so multiplying by the diameter gives the arc length.
// One degree of longitude on the equator gives 0.0087266 rad × 12742.0176 ≈ 111.195 km. Crossing
// the 180° meridian needs no special case, because the squared sine is the same for 358° and 2°.
double distanceKm(GeoPoint from, GeoPoint to)
{
    const double phi1 = radians(from.latitude);
    const double phi2 = radians(to.latitude);
    const double halfDPhi = std::sin((phi2 - phi1) / 2);
    const double halfDLambda = std::sin(radians(to.longitude - from.longitude) / 2);
    const double h
        = halfDPhi * halfDPhi + std::cos(phi1) * std::cos(phi2) * halfDLambda * halfDLambda;
    // Rounding can push h of antipodal points a hair above 1.
    return std::asin(std::min(1.0, std::sqrt(h))) * earthDiameterKm;
}

double bearingDeg(GeoPoint from, GeoPoint to)
{
    const double phi1 = radians(from.latitude);
    const double phi2 = radians(to.latitude);
    const double dLambda = radians(to.longitude - from.longitude);
    const double theta = std::atan2(std::sin(dLambda) * std::cos(phi2),
        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda));
    // atan2 gives an angle from -180 to 180 degrees; adding 360 before fmod makes it non-negative,
    // so due west goes from -90 to 270.
    const double degrees = std::fmod(theta * 180.0 / std::numbers::pi + 360.0, 360.0);
    // fmod of a tiny negative angle plus 360 can round to exactly 360.
    return degrees >= 360.0 ? 0.0 : degrees;
}

QList<GeoPoint> geoCircle(GeoPoint centre, double radiusKm, int segments, double sphereRadiusKm)
{
    QList<GeoPoint> points;
    // Also guards the division by segments and the points.first() call below.
    if (segments < 1)
        return points;
    // The radius as an angle seen from the centre of the sphere, in radians.
    const double delta = radiusKm / sphereRadiusKm;
    const double phi1 = radians(centre.latitude);
    const double lambda1 = radians(centre.longitude);
    points.reserve(segments + 1);
    for (int k = 0; k < segments; ++k) {
        const double theta = 2 * std::numbers::pi * k / segments;
        const double phi2 = std::asin(
            std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
        // The longitude is not wrapped into ±180: around a centre near 180° some points lie beyond
        // it, which keeps neighbouring points of the outline close in value.
        const double lambda2 = lambda1
            + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                std::cos(delta) - std::sin(phi1) * std::sin(phi2));
        points.append(GeoPoint { degreesOf(phi2), degreesOf(lambda2) });
    }
    // The closing point is the first one itself: computed at 2π it would differ in the last bits,
    // and the outline would not close exactly.
    points.append(points.first());
    return points;
}

QString distanceText(double km)
{
    // The unit and precision are chosen from the unrounded distance.
    if (km < 1) {
        const double metres = std::round(km * 1000.0);
        // Adding 0.0 turns a rounded -0 into 0, so no "-0 м".
        return QString::number(metres + 0.0, 'f', 0) + u" м"_s;
    }
    if (km >= 100)
        return QString::number(std::round(km), 'f', 0) + u" км"_s;
    return formatDecimal(km, 1, u',') + u" км"_s;
}

std::optional<GeoPoint> parseLatLon(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // A decimal comma is refused by the piece count: "55,75, 37,62" splits into four. The second
    // piece keeps its leading space, which parseFiniteDecimal has to accept for formatLatLon's
    // output to be read back.
    const QStringList pieces = text->split(u',');
    if (pieces.size() != 2)
        return std::nullopt;
    const auto latitude = parseFiniteDecimal(pieces[0]);
    const auto longitude = parseFiniteDecimal(pieces[1]);
    // The range tests alone would let NaN through, as comparisons with it are false; that is why
    // the pieces are parsed as finite numbers.
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
        return std::nullopt;
    return GeoPoint { *latitude, *longitude };
}

// The decimal separator must stay a point, since parseLatLon splits at commas. Five decimals keep
// a latitude to about a metre.
QString formatLatLon(GeoPoint point)
{
    return formatDecimal(point.latitude, 5, u'.') + u", "_s
        + formatDecimal(point.longitude, 5, u'.');
}

} // namespace korvane
