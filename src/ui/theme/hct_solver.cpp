/*
 * Turns a hue, chroma and tone into an sRGB colour. Greys and extreme tones are answered directly;
 * otherwise Newton iteration looks for the exact chroma, and a result of 0 sends the search to the
 * outline of the RGB cube's slice at the wanted luminance. There the code picks the edge that
 * spans the hue and narrows it between 8-bit channel steps. Both searches share tables built once
 * from the standard viewing conditions and only read afterwards.
 */
#include "ui/theme/hct_solver.h"

#include "ui/theme/color_space.h"
#include "ui/theme/viewing_conditions.h"

#include <array>
#include <cmath>
#include <numbers>

namespace korvane {

namespace {

    using colorspace::Vec3;
    using Matrix = std::array<Vec3, 3>;

    constexpr double pi = std::numbers::pi;

    // Treats row as a column vector: each output is its dot product with one matrix row.
    Vec3 multiply(const Vec3& row, const Matrix& matrix)
    {
        return { row[0] * matrix[0][0] + row[1] * matrix[0][1] + row[2] * matrix[0][2],
            row[0] * matrix[1][0] + row[1] * matrix[1][1] + row[2] * matrix[1][2],
            row[0] * matrix[2][0] + row[1] * matrix[2][1] + row[2] * matrix[2][2] };
    }

    Matrix product(const Matrix& left, const Matrix& right)
    {
        Matrix result {};
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j)
                for (size_t k = 0; k < 3; ++k)
                    result[i][j] += left[i][k] * right[k][j];
        return result;
    }

    // Divides the adjugate by the determinant, so the matrix must have a nonzero determinant.
    Matrix inverse(const Matrix& m)
    {
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        Matrix r {};
        r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
        r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
        r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
        r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
        r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
        r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
        r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
        r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
        r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
        return r;
    }

    // The solver works in "scaled discount" space: linear RGB taken to CAM16 cones, discounted
    // by the degree of adaptation and scaled by the luminance adaptation factor, just before the
    // non-linear response. Both directions are derived once from the viewing conditions.
    struct Tables {
        Matrix scaledDiscountFromLinrgb {};
        Matrix linrgbFromScaledDiscount {};
        std::array<double, 255> criticalPlanes {};
    };

    const Tables& tables()
    {
        static const Tables t = [] {
            const ViewingConditions& vc = ViewingConditions::standard();
            const Matrix cam16FromXyz { {
                { 0.401288, 0.650173, -0.051461 },
                { -0.250268, 1.204414, 0.045854 },
                { -0.002079, 0.048952, 0.953127 },
            } };
            Matrix discount {};
            for (size_t i = 0; i < 3; ++i)
                discount[i][i] = vc.rgbD[i] * vc.fl / 100.0;
            Tables result;
            result.scaledDiscountFromLinrgb
                = product(discount, product(cam16FromXyz, colorspace::srgbToXyz));
            result.linrgbFromScaledDiscount = inverse(result.scaledDiscountFromLinrgb);
            // The linear value at which an 8-bit channel steps from i to i + 1.
            for (size_t i = 0; i < result.criticalPlanes.size(); ++i) {
                // Plane i sits halfway between channel values i and i + 1. For i = 0 the
                // normalised value is about 0.00196, which takes the linear branch and gives about
                // 0.0152.
                const double normalized = (static_cast<double>(i) + 0.5) / 255.0;
                result.criticalPlanes[i] = 100.0
                    * (normalized <= 0.040449936 ? normalized / 12.92
                                                 : std::pow((normalized + 0.055) / 1.055, 2.4));
            }
            return result;
        }();
        return t;
    }

    // Maps an angle of at least -8π into 0..2π, with 2π excluded. The offset is needed because
    // fmod keeps the sign: -π/2 becomes 7.5π, then 1.5π.
    double sanitizeRadians(double angle) { return std::fmod(angle + pi * 8.0, pi * 2.0); }

    // Compresses the magnitude towards a limit of 400 and restores the sign afterwards, since pow
    // cannot raise a negative number to 0.42.
    double chromaticAdaptation(double component)
    {
        const double af = std::pow(std::abs(component), 0.42);
        return std::copysign(400.0 * af / (af + 27.13), component);
    }

    // Solves the forward curve for its input. A magnitude above 400 has no source value; its ratio
    // is negative, and the max makes it 0 before pow sees it.
    double inverseChromaticAdaptation(double adapted)
    {
        const double adaptedAbs = std::abs(adapted);
        const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
        return std::copysign(std::pow(base, 1.0 / 0.42), adapted);
    }

    // CAM16 hue in radians of a linear RGB colour.
    double hueOf(const Vec3& linrgb)
    {
        const Vec3 scaled = multiply(linrgb, tables().scaledDiscountFromLinrgb);
        const double rA = chromaticAdaptation(scaled[0]);
        const double gA = chromaticAdaptation(scaled[1]);
        const double bA = chromaticAdaptation(scaled[2]);
        const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
        const double b = (rA + gA - 2.0 * bA) / 9.0;
        return std::atan2(b, a);
    }

    // Tells whether b comes before c when turning from a towards increasing angles, even across
    // the 2π wrap. With a = 6, b = 0.1 and c = 1 the turns are about 0.38 and 1.28, so it holds.
    // When a equals c it is false for every b.
    bool areInCyclicOrder(double a, double b, double c)
    {
        return sanitizeRadians(b - a) < sanitizeRadians(c - a);
    }

    double intercept(double source, double mid, double target)
    {
        return (mid - source) / (target - source);
    }

    Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target)
    {
        return { source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t };
    }

    // Two points on one luminance plane yield another point on it, because luminance is linear in
    // RGB. The points must differ on this axis, or intercept divides by zero.
    Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, size_t axis)
    {
        return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
    }

    bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

    // A real vertex has no negative component, so a negative first one is enough to recognise this
    // marker.
    constexpr Vec3 none { -1.0, -1.0, -1.0 };
    const Vec3& luminance = colorspace::srgbToXyz[1];

    // The n-th of the 12 points where the plane of luminance y crosses an edge of the RGB cube,
    // or `none` when that edge does not reach y.
    Vec3 nthVertex(double y, int n)
    {
        const double kR = luminance[0];
        const double kG = luminance[1];
        const double kB = luminance[2];
        // n picks the edge: 0..3 vary red, 4..7 green and 8..11 blue, while coordA and coordB run
        // through the four corners of the other two axes. For y = 50, n = 0 needs red 235 and
        // yields none; n = 4 needs green 69.9 and yields { 0, 69.9, 0 }.
        const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
        const double coordB = n % 2 == 0 ? 0.0 : 100.0;
        if (n < 4) {
            const double r = (y - coordA * kG - coordB * kB) / kR;
            return isBounded(r) ? Vec3 { r, coordA, coordB } : none;
        }
        if (n < 8) {
            const double g = (y - coordB * kR - coordA * kB) / kG;
            return isBounded(g) ? Vec3 { coordB, g, coordA } : none;
        }
        const double b = (y - coordA * kR - coordB * kG) / kB;
        return isBounded(b) ? Vec3 { coordA, coordB, b } : none;
    }

    // The edge segment of the constant-luminance polygon that the target hue passes through.
    std::array<Vec3, 2> bisectToSegment(double y, double targetHue)
    {
        Vec3 left = none;
        Vec3 right = none;
        double leftHue = 0.0;
        double rightHue = 0.0;
        bool initialized = false;
        bool uncut = true;
        for (int n = 0; n < 12; ++n) {
            const Vec3 mid = nthVertex(y, n);
            if (mid[0] < 0)
                continue;
            const double midHue = hueOf(mid);
            // The first vertex serves as both ends, so the arc is the full circle.
            // areInCyclicOrder is false for equal ends, hence the uncut flag that lets the second
            // vertex through.
            if (!initialized) {
                left = right = mid;
                leftHue = rightHue = midHue;
                initialized = true;
                continue;
            }
            if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
                uncut = false;
                // Keeps the part of the arc that holds the target hue; later vertices outside that
                // arc are skipped.
                if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                    right = mid;
                    rightHue = midHue;
                } else {
                    left = mid;
                    leftHue = midHue;
                }
            }
        }
        return { left, right };
    }

    // Plane i stands at channel value i + 0.5. For 10.2 the plane below is 9 (at 9.5) and the one
    // above is 10 (at 10.5). Near the ends the results can be -1 or 255, outside the table.
    int criticalPlaneBelow(double x) { return static_cast<int>(std::floor(x - 0.5)); }
    int criticalPlaneAbove(double x) { return static_cast<int>(std::ceil(x - 0.5)); }

    // Narrows the segment one axis at a time, keeping the target hue between its ends, and returns
    // the midpoint, which still has luminance y.
    Vec3 bisectToLimit(double y, double targetHue)
    {
        auto [left, right] = bisectToSegment(y, targetHue);
        double leftHue = hueOf(left);
        const auto& planes = tables().criticalPlanes;
        for (size_t axis = 0; axis < 3; ++axis) {
            // An axis that is constant along the segment has no planes to cross, and intercept
            // would divide by zero.
            if (left[axis] == right[axis])
                continue;
            int lPlane = 0;
            int rPlane = 0;
            // Rounds outwards, so the two planes enclose the segment whichever way the axis runs.
            if (left[axis] < right[axis]) {
                lPlane = criticalPlaneBelow(colorspace::trueDelinearized(left[axis]));
                rPlane = criticalPlaneAbove(colorspace::trueDelinearized(right[axis]));
            } else {
                lPlane = criticalPlaneAbove(colorspace::trueDelinearized(left[axis]));
                rPlane = criticalPlaneBelow(colorspace::trueDelinearized(right[axis]));
            }
            // The planes start at most 256 apart, from -1 to 255, so eight halvings make them
            // neighbours.
            for (int i = 0; i < 8; ++i) {
                if (std::abs(rPlane - lPlane) <= 1)
                    break;
                // The planes are at least two apart here, so the midpoint lies strictly between
                // them and stays in 0..254 even when an end is -1 or 255.
                const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
                const Vec3 mid
                    = setCoordinate(left, planes[static_cast<size_t>(mPlane)], right, axis);
                const double midHue = hueOf(mid);
                if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                    right = mid;
                    rPlane = mPlane;
                } else {
                    left = mid;
                    leftHue = midHue;
                    lPlane = mPlane;
                }
            }
        }
        return { (left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0,
            (left[2] + right[2]) / 2.0 };
    }

    // Newton's method on J for the given hue and chroma; 0 when the answer is out of gamut.
    QRgb findResultByJ(double hueRadians, double chroma, double y)
    {
        const ViewingConditions& vc = ViewingConditions::standard();
        double j = std::sqrt(y) * 11.0;
        const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
        const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
        const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
        const double hSin = std::sin(hueRadians);
        const double hCos = std::cos(hueRadians);
        for (int round = 0; round < 5; ++round) {
            const double jNormalized = j / 100.0;
            // The guard avoids dividing by zero at J 0; alpha 0 leads to a = b = 0, a neutral
            // colour.
            const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
            // From here CAM16 runs backwards: t from chroma, the achromatic response from J, the
            // opponent axes a and b from both, and then the three cone responses.
            const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
            const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
            const double p2 = ac / vc.nbb;
            const double gamma
                = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
            const double a = gamma * hCos;
            const double b = gamma * hSin;
            const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
            const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
            const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
            const Vec3 scaled { inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                inverseChromaticAdaptation(bA) };
            const Vec3 linrgb = multiply(scaled, tables().linrgbFromScaledDiscount);
            if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
                return 0;
            const double fnj
                = luminance[0] * linrgb[0] + luminance[1] * linrgb[1] + luminance[2] * linrgb[2];
            if (fnj <= 0)
                return 0;
            // The fifth round is accepted even when its luminance is not within 0.002 of y. Only a
            // final candidate is checked against the upper limit, since an earlier one may
            // overshoot, and 0.01 is allowed for numeric error.
            if (round == 4 || std::abs(fnj - y) < 0.002) {
                if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                    return 0;
                return colorspace::argbFromLinrgb(linrgb);
            }
            // fn(j) grows roughly like j², so 2 * fn(j) / j stands in for its derivative.
            j = j - (fnj - y) * j / (2.0 * fnj);
        }
        return 0;
    }

} // namespace

QRgb HctSolver::solveToArgb(double hueDegrees, double chroma, double lstar)
{
    // A tone at either end leaves no room for colour, and without chroma the hue has no effect, so
    // these cases become a grey.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999)
        return colorspace::argbFromLstar(lstar);
    hueDegrees = std::fmod(hueDegrees, 360.0);
    if (hueDegrees < 0)
        hueDegrees += 360.0;
    const double hueRadians = hueDegrees / 180.0 * pi;
    const double y = colorspace::yFromLstar(lstar);
    if (const QRgb exact = findResultByJ(hueRadians, chroma, y); exact != 0)
        return exact;
    return colorspace::argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace korvane
