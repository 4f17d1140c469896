/*
 * Converts between packed sRGB colours and hue, chroma and tone, and derives a set of light or
 * dark role colours from one seed. Reading a colour goes from linear channels to XYZ to adapted
 * cone responses and then to hue and chroma, with tone taken from luminance alone. The way back
 * first tries a Newton search for the exact colour and, if that reports failure, bisects along the
 * surface of the sRGB cube. Linear channels and luminance run from 0 to 100 throughout. The
 * viewing conditions and the solver's matrices are built once, on first use, and the matrices
 * depend on the default conditions.
 */
#include "presentation/theme/material_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace corvane::material {

namespace {

constexpr double kPi = std::numbers::pi;

// Undoes the sRGB transfer curve for one 8-bit channel, so 0 gives 0 and 255 gives 100. Very dark
// values use the linear part of the curve.
double linearized(int channel)
{
    const double n = channel / 255.0;
    return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

// The reverse curve, returning a fraction nominally from 0 to 1. It neither rounds nor clamps,
// because the bisection needs the fractional channel position.
double delinearizedUnit(double linear)
{
    const double n = linear / 100.0;
    return n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
}

int delinearized(double linear)
{
    return std::clamp(static_cast<int>(std::lround(delinearizedUnit(linear) * 255.0)), 0, 255);
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Inverts labF. The branch is chosen by comparing the cube with the same threshold e, so both
// functions switch at the same point.
double labInvf(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

// fmod keeps the sign of its input, hence the correction for negatives: -30 becomes 330, and 400
// becomes 40.
double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

QRgb argbFromLinear(double r, double g, double b)
{
    return qRgb(delinearized(r), delinearized(g), delinearized(b));
}

// The luminance weights add up to 1, so a grey whose linear channels all equal Y has luminance Y,
// and one channel value is enough.
QRgb argbFromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return qRgb(c, c, c);
}

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 mul(const Mat3& m, const Vec3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The product applied to a vector acts as b first and then a, which fixes the argument order in
// solverMatrices.
Mat3 mul(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
    return r;
}

// Divides the cofactors by the determinant, so m must be invertible.
Mat3 inverse(const Mat3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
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

// Must stay equal to the middle row of xyzFromLinrgb; otherwise the solver would aim at a
// different luminance than the one tone is measured from.
constexpr Vec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};

// Linear sRGB to cone responses already discounted for the illuminant and
// scaled by the luminance adaptation, and back: the space in which the
// solver walks the sRGB cube.
struct SolverMatrices {
    Mat3 scaledDiscountFromLinrgb;
    Mat3 linrgbFromScaledDiscount;
    std::array<double, 255> criticalPlanes;  // linear values halfway between 8-bit steps
};

// Built on the first call and shared afterwards; C++ makes the initialisation of a local static
// thread-safe. The values hold only for the default viewing conditions, so the solver cannot be
// used with others.
const SolverMatrices& solverMatrices()
{
    static const SolverMatrices m = [] {
        const ViewingConditions& vc = ViewingConditions::defaultConditions();
        const Mat3 xyzFromLinrgb = {{{0.41233895, 0.35762064, 0.18051042},
                                     {0.2126, 0.7152, 0.0722},
                                     {0.01932141, 0.11916382, 0.95034478}}};
        const Mat3 camFromXyz = {{{0.401288, 0.650173, -0.051461},
                                  {-0.250268, 1.204414, 0.045854},
                                  {-0.002079, 0.048952, 0.953127}}};
        // A diagonal matrix that folds the illuminant discount and fl/100 into the conversion.
        // That is why chromaticAdaptation applies no scaling, while the adapt lambda in
        // Cam16::fromArgb has to.
        Mat3 scale{};
        for (int i = 0; i < 3; ++i) {
            scale[i][i] = vc.rgbD[i] * vc.fl / 100.0;
        }
        SolverMatrices r{};
        r.scaledDiscountFromLinrgb = mul(scale, mul(camFromXyz, xyzFromLinrgb));
        r.linrgbFromScaledDiscount = inverse(r.scaledDiscountFromLinrgb);
        // 256 channel values have 255 boundaries between them. Entry i is the linear value at
        // channel position i + 0.5, where rounding switches from i to i + 1.
        for (int i = 0; i < 255; ++i) {
            const double n = (i + 0.5) / 255.0;
            r.criticalPlanes[i] = (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
        }
        return r;
    }();
    return m;
}

// Adding four full turns keeps the fmod argument positive for the angle differences used here, so
// -π/2 becomes 3π/2.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8.0, kPi * 2.0); }

double trueDelinearized(double component) { return delinearizedUnit(component) * 255.0; }

double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

// Solves the compression formula for its input. A magnitude above 400 would make the quotient
// negative, and a fractional power of that is NaN, so the base is held at zero.
double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Uses the same a and b formulas as Cam16::fromArgb but returns radians from -π to π. The target
// hue runs from 0 to 2π, so hues are compared only through areInCyclicOrder, which ignores whole
// turns.
double hueOf(const Vec3& linrgb)
{
    const Vec3 sd = mul(solverMatrices().scaledDiscountFromLinrgb, linrgb);
    const double rA = chromaticAdaptation(sd[0]);
    const double gA = chromaticAdaptation(sd[1]);
    const double bA = chromaticAdaptation(sd[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when, turning in the positive direction from a, b is met before c. With 350, 10 and 30
// degrees the offsets are 20 and 40, so the wrap through zero does no harm. If a equals c the
// result is false for every b.
bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// The point on the line from source to target where the given axis has the wanted value. The ends
// must differ on that axis. Two ends of equal luminance give a point of that same luminance, since
// luminance is linear in the channels.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis)
{
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x) { return x >= 0.0 && x <= 100.0; }

// The n-th of the twelve points where the plane of luminance y may cross an
// edge of the sRGB cube; {-1,-1,-1} when that edge is not crossed.
Vec3 nthVertex(double y, int n)
{
    const double kR = kYFromLinrgb[0];
    const double kG = kYFromLinrgb[1];
    const double kB = kYFromLinrgb[2];
    // n picks the free channel in groups of four (red, green, blue), and these two values run
    // through the four corners of the other channels. For y = 50 and n = 4 both are 0, so green is
    // 50 / 0.7152, about 69.9, and the vertex is {0, 69.9, 0}.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double r = (y - coordA * kG - coordB * kB) / kR;
        return isBounded(r) ? Vec3{r, coordA, coordB} : Vec3{-1, -1, -1};
    }
    if (n < 8) {
        const double g = (y - coordB * kR - coordA * kB) / kG;
        return isBounded(g) ? Vec3{coordB, g, coordA} : Vec3{-1, -1, -1};
    }
    const double b = (y - coordA * kR - coordB * kG) / kB;
    return isBounded(b) ? Vec3{coordA, coordB, b} : Vec3{-1, -1, -1};
}

// Narrows an arc of hues around targetHue by visiting the cube edges crossed by the luminance
// plane. The target stays on the way from left to right in the positive direction. With the first
// vertex at 40 degrees, a second at 200 and a target of 120, the arc becomes 40 to 200; a vertex
// at 100 then cuts it to 100 to 200.
std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1, -1, -1};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        // Real vertices have no negative channel, so the first one alone identifies the marker.
        if (mid[0] < 0) {
            continue;
        }
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // While left and right are the same vertex the cyclic test is false for everything, so the
        // flag lets the second vertex make the first cut.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// The colour on the surface of the sRGB cube with luminance y whose hue is
// targetHue, to the precision of 8-bit channels.
Vec3 bisectToLimit(double y, double targetHue)
{
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    const auto& planes = solverMatrices().criticalPlanes;
    for (int axis = 0; axis < 3; ++axis) {
        // The ends agree on this axis, so there is nothing to narrow and setCoordinate would
        // divide by zero.
        if (left[axis] == right[axis]) {
            continue;
        }
        int lPlane;
        int rPlane;
        // Rounds outwards, so that the two plane indices enclose the segment. A channel going from
        // 0 to 100 starts with planes -1 and 255.
        if (left[axis] < right[axis]) {
            lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // Eight halvings are enough: the widest span of 256 planes shrinks to 1.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1) {
                break;
            }
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, planes[std::clamp(mPlane, 0, 254)], right, axis);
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
    // On each narrowed axis the ends now lie at most about one 8-bit step apart, and their
    // midpoint still has luminance y.
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

// Newton's method on J for the exact hue and chroma at luminance y; 0 when
// that colour lies outside sRGB.
QRgb findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions& vc = ViewingConditions::defaultConditions();
    double j = std::sqrt(y) * 11.0;
    // The reciprocal of the factor Cam16::fromArgb multiplies into alpha, since the loop runs that
    // model backwards from j and chroma to channels.
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int iteration = 0; iteration < 5; ++iteration) {
        const double jNormalized = j / 100.0;
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Solves the equations for p2, a and b in Cam16::fromArgb for the three cone responses.
        // With a = b = 0 they all come to 460 · p2 / 1403.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 linrgb = mul(solverMatrices().linrgbFromScaledDiscount,
                                Vec3{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                                     inverseChromaticAdaptation(bA)});
        // A negative channel means the colour is outside sRGB. Returning 0 is unambiguous because
        // qRgb sets full alpha, so even black is non-zero.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) {
            return 0;
        }
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) {
            return 0;
        }
        if (iteration == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) {
                return 0;
            }
            return argbFromLinear(linrgb[0], linrgb[1], linrgb[2]);
        }
        // The step treats luminance as proportional to j squared, whose slope is 2 · fnj / j. With
        // j = 50, fnj = 25 and y = 16 it moves j to 41, close to the 40 that relation predicts.
        // fnj was checked above to be positive.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

}  // namespace

// Computes the conditions once, in dependency order: n feeds z and nbb, and fl, rgbD and nbb must
// be ready before aw.
const ViewingConditions& ViewingConditions::defaultConditions()
{
    static const ViewingConditions vc = [] {
        const double whitePoint[3] = {95.047, 100.0, 108.883};
        // Luminance at L* 50 is about 18.42, which makes this about 11.73.
        const double adaptingLuminance = 200.0 / kPi * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const double rW = 0.401288 * whitePoint[0] + 0.650173 * whitePoint[1] - 0.051461 * whitePoint[2];
        const double gW = -0.250268 * whitePoint[0] + 1.204414 * whitePoint[1] + 0.045854 * whitePoint[2];
        const double bW = -0.002079 * whitePoint[0] + 0.048952 * whitePoint[1] + 0.953127 * whitePoint[2];
        // A surround of 2 gives f = 1 and therefore c = 0.69.
        const double f = 0.8 + surround / 10.0;
        const double c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                                  : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        ViewingConditions v{};
        v.nc = f;
        v.c = c;
        // Blends full adaptation, which scales the white's response to 100, with none, a factor of
        // 1. Here d is about 0.85.
        v.rgbD[0] = d * (100.0 / rW) + 1.0 - d;
        v.rgbD[1] = d * (100.0 / gW) + 1.0 - d;
        v.rgbD[2] = d * (100.0 / bW) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        v.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        v.flRoot = std::pow(v.fl, 0.25);
        v.n = yFromLstar(backgroundLstar) / whitePoint[1];
        v.z = 1.48 + std::sqrt(v.n);
        v.nbb = 0.725 / std::pow(v.n, 0.2);
        v.ncb = v.nbb;
        double rgbA[3];
        const double white[3] = {rW, gW, bW};
        for (int i = 0; i < 3; ++i) {
            const double af = std::pow(v.fl * v.rgbD[i] * white[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * af / (af + 27.13);
        }
        // The same weighting as p2 times nbb in Cam16::fromArgb, so a colour matching the white
        // point gets j = 100.
        v.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * v.nbb;
        return v;
    }();
    return vc;
}

Cam16 Cam16::fromArgb(QRgb argb, const ViewingConditions& vc)
{
    const double r = linearized(qRed(argb));
    const double g = linearized(qGreen(argb));
    const double b = linearized(qBlue(argb));
    const double x = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    // The power is taken of the magnitude and the sign put back, because a negative base with a
    // fractional exponent gives NaN.
    auto adapt = [&vc](double component, double d) {
        const double scaled = d * component;
        const double af = std::pow(vc.fl * std::abs(scaled) / 100.0, 0.42);
        return signum(scaled) * 400.0 * af / (af + 27.13);
    };
    const double rA = adapt(rC, vc.rgbD[0]);
    const double gA = adapt(gC, vc.rgbD[1]);
    const double bA = adapt(bC, vc.rgbD[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double bb = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(bb, a) * 180.0 / kPi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, whose responses are all 0; j and chroma
    // then come out as 0.
    const double t = p1 * std::hypot(a, bb) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    Cam16 cam;
    cam.hue = hue;
    cam.j = j;
    cam.chroma = alpha * std::sqrt(j / 100.0);
    return cam;
}

// Maps 0 to 0 and 100 to 100. For 50, (50 + 16) / 116 is about 0.569, whose cube is 0.184, giving
// about 18.42.
double yFromLstar(double lstar)
{
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromArgb(QRgb argb)
{
    const double y = 0.2126 * linearized(qRed(argb)) + 0.7152 * linearized(qGreen(argb))
                     + 0.0722 * linearized(qBlue(argb));
    return 116.0 * labF(y / 100.0) - 16.0;
}

QRgb solveToArgb(double hue, double chroma, double tone)
{
    // Without chroma hue has no meaning, and at either end of the tone range only black or white
    // remains, so a grey is returned before the solvers run.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        return argbFromLstar(tone);
    }
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * kPi;
    const double y = yFromLstar(tone);
    // Zero means the requested chroma does not fit in sRGB at this hue and tone; the fallback
    // below then ignores chroma and finds the limit on the cube's surface.
    if (const QRgb exact = findResultByJ(hueRadians, chroma, y); exact != 0) {
        return exact;
    }
    const Vec3 linrgb = bisectToLimit(y, hueRadians);
    return argbFromLinear(linrgb[0], linrgb[1], linrgb[2]);
}

Hct Hct::fromArgb(QRgb argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    Hct hct;
    hct.hue_ = cam.hue;
    hct.chroma_ = cam.chroma;
    hct.tone_ = lstarFromArgb(argb);
    // Alpha plays no part in the measurements, and the stored colour is made opaque.
    hct.argb_ = argb | 0xFF000000u;
    return hct;
}

// Measures the solved colour again, so the getters describe the 8-bit result, not the request;
// chroma in particular can come back lower.
Hct Hct::from(double hue, double chroma, double tone)
{
    return fromArgb(solveToArgb(hue, chroma, tone));
}

ColorScheme ColorScheme::fromSeed(QRgb seed, bool dark)
{
    const Hct hct = Hct::fromArgb(seed);
    const TonalPalette a1(hct.hue(), std::max(48.0, hct.chroma()));
    const TonalPalette a2(hct.hue(), 16.0);
    // The sum may pass 360, which solveToArgb wraps: a seed hue of 330 gives 30.
    const TonalPalette a3(hct.hue() + 60.0, 24.0);
    const TonalPalette n1(hct.hue(), 4.0);
    const TonalPalette n2(hct.hue(), 8.0);
    const TonalPalette er(25.0, 84.0);
    auto c = [](const TonalPalette& p, int tone) { return QColor::fromRgba(p.tone(tone)); };
    ColorScheme s;
    s.dark = dark;
    // Each tone and its "on" partner lie 60 or 80 apart, for example 80 with 20 or 90 with 10,
    // which keeps content readable. Change them in pairs.
    const int accent = dark ? 80 : 40;
    const int onAccent = dark ? 20 : 100;
    const int container = dark ? 30 : 90;
    const int onContainer = dark ? 90 : 10;
    s.primary = c(a1, accent);
    s.onPrimary = c(a1, onAccent);
    s.primaryContainer = c(a1, container);
    s.onPrimaryContainer = c(a1, onContainer);
    s.secondary = c(a2, accent);
    s.onSecondary = c(a2, onAccent);
    s.secondaryContainer = c(a2, container);
    s.onSecondaryContainer = c(a2, onContainer);
    s.tertiary = c(a3, accent);
    s.onTertiary = c(a3, onAccent);
    s.tertiaryContainer = c(a3, container);
    s.onTertiaryContainer = c(a3, onContainer);
    s.error = c(er, accent);
    s.onError = c(er, onAccent);
    s.errorContainer = c(er, container);
    s.onErrorContainer = c(er, onContainer);
    s.background = c(n1, dark ? 10 : 99);
    s.onBackground = c(n1, dark ? 90 : 10);
    // Copies, so background and onBackground must be assigned first; surfaceTint depends on
    // primary in the same way.
    s.surface = s.background;
    s.onSurface = s.onBackground;
    s.surfaceVariant = c(n2, dark ? 30 : 90);
    s.onSurfaceVariant = c(n2, dark ? 80 : 30);
    s.outline = c(n2, dark ? 60 : 50);
    s.outlineVariant = c(n2, dark ? 30 : 80);
    s.shadow = c(n1, 0);
    s.scrim = c(n1, 0);
    s.inverseSurface = c(n1, dark ? 90 : 20);
    s.onInverseSurface = c(n1, dark ? 20 : 95);
    s.inversePrimary = c(a1, dark ? 40 : 80);
    s.surfaceTint = s.primary;
    s.surfaceDim = c(n1, dark ? 6 : 87);
    s.surfaceBright = c(n1, dark ? 24 : 98);
    // From lowest to highest the containers get lighter in the dark scheme (4 to 22) and darker in
    // the light one (100 to 90).
    s.surfaceContainerLowest = c(n1, dark ? 4 : 100);
    s.surfaceContainerLow = c(n1, dark ? 10 : 96);
    s.surfaceContainer = c(n1, dark ? 12 : 94);
    s.surfaceContainerHigh = c(n1, dark ? 17 : 92);
    s.surfaceContainerHighest = c(n1, dark ? 22 : 90);
    return s;
}

}  // namespace corvane::material
