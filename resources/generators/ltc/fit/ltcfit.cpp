/*
 * Builds a 32 by 32 table of transforms that bend a cosine lobe into the GGX reflection lobe,
 * integrates polygons with its cells, and converts floats to and from half precision. FitTable
 * hands out columns to threads, and FitCell handles one cell: it measures the lobe first, because
 * the fit needs both its magnitude and its average direction, and then searches four shape
 * parameters for the smallest error. Along a column the found shape is passed from row to row, so
 * the rows must run in order. Integration clips a polygon, applies the cell's inverse transform
 * and sums a closed form over the edges. The random points come from a fixed seed, so the sums use
 * the same points each time.
 */
#include "ltcfit.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

namespace ltc {

namespace {

constexpr double k_flPi = std::numbers::pi;

Vec3_t operator+(const Vec3_t& a, const Vec3_t& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3_t operator-(const Vec3_t& a, const Vec3_t& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3_t operator*(const Vec3_t& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
double Dot(const Vec3_t& a, const Vec3_t& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3_t Cross(const Vec3_t& a, const Vec3_t& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(const Vec3_t& a) {
    return std::sqrt(Dot(a, a));
}
// A zero vector has no direction, so z is returned for it in place of a division by zero.
Vec3_t Normalize(const Vec3_t& a) {
    const double flLength = Length(a);
    return flLength > 0 ? a * (1 / flLength) : Vec3_t{0, 0, 1};
}

/// Smith's shadowing of one direction: Lambda of the GGX distribution.
double Lambda(double flCos, double flAlpha) {
    const double flCos2 = std::max(flCos * flCos, 1e-12);
    const double flTan2 = (1 - flCos2) / flCos2;
    return (std::sqrt(1 + flAlpha * flAlpha * flTan2) - 1) / 2;
}

// Narrow lobes get tall peaks: at a cosine of 1 the denominator shrinks to alpha squared, which
// leaves 1 / (pi * alpha^2). For alpha 0.5 that is 4 / pi, about 1.27.
double GgxDistribution(double flCosHalf, double flAlpha) {
    const double flAlpha2 = flAlpha * flAlpha;
    const double flDenominator = flCosHalf * flCosHalf * (flAlpha2 - 1) + 1;
    return flAlpha2 / (k_flPi * flDenominator * flDenominator);
}

/// A half vector drawn in proportion to D(h) cos(h), from two numbers in [0, 1).
Vec3_t SampleHalfVector(double u1, double u2, double flAlpha) {
    const double flCos2 = (1 - u1) / (1 + (flAlpha * flAlpha - 1) * u1);
    const double flCos = std::sqrt(flCos2), flSin = std::sqrt(std::max(1 - flCos2, 0.0));
    const double flPhi = 2 * k_flPi * u2;
    return {flSin * std::cos(flPhi), flSin * std::sin(flPhi), flCos};
}

/// Of the directions drawn through SampleHalfVector and reflected about the half vector.
double GgxSamplingDensity(const Vec3_t& view, const Vec3_t& l, double flAlpha) {
    const Vec3_t h = Normalize(view + l);
    const double flViewHalf = Dot(view, h);
    if (h[2] <= 0 || flViewHalf <= 0)
        return 0;
    // D(h) cos(h) is a density over half vectors; dividing by 4 v.h turns it into one over
    // reflected directions, which is what the sums over l need.
    return GgxDistribution(h[2], flAlpha) * h[2] / (4 * flViewHalf);
}

// Expects h of unit length. The result can point below the horizon even when both inputs lie above
// it, so callers test its z.
Vec3_t Reflect(const Vec3_t& view, const Vec3_t& h) {
    return h * (2 * Dot(view, h)) - view;
}

/// A point set of n x n strata, one point in each, the same on every run.
std::vector<std::array<double, 2>> Strata(uint32_t n) {
    std::vector<std::array<double, 2>> points;
    // The xorshift state must not start at 0, since shifts and exclusive ors would then yield 0
    // forever.
    uint32_t unState = 0x9e3779b9u;
    const auto next = [&] {
        unState ^= unState << 13;
        unState ^= unState >> 17;
        unState ^= unState << 5;
        // Dropping the low 8 bits leaves 24, so the quotient runs from 0 to just under 1.
        return (unState >> 8) / double(1u << 24);
    };
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            points.push_back({(i + next()) / n, (j + next()) / n});
    return points;
}

// Entries are stored by rows, and vectors are columns multiplied from the right.
struct Matrix_t {
    std::array<std::array<double, 3>, 3> m{};

    Vec3_t operator*(const Vec3_t& v) const { return {Dot(m[0], v), Dot(m[1], v), Dot(m[2], v)}; }
    Matrix_t operator*(const Matrix_t& o) const {
        Matrix_t r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        return r;
    }
    double Determinant() const { return Dot(m[0], Cross(m[1], m[2])); }
    // The cross products of the rows, divided by the determinant, form the inverse's columns. A
    // determinant of 0 is not caught here; CLobeError tests it before it calls this.
    Matrix_t Inverse() const {
        const double flDet = Determinant();
        const Vec3_t c0 = Cross(m[1], m[2]), c1 = Cross(m[2], m[0]), c2 = Cross(m[0], m[1]);
        Matrix_t r;
        for (int i = 0; i < 3; ++i) {
            r.m[i][0] = c0[i] / flDet;
            r.m[i][1] = c1[i] / flDet;
            r.m[i][2] = c2[i] / flDet;
        }
        return r;
    }
};

/// Turns z towards the direction, which lies in the xz plane.
Matrix_t RotationTowards(const Vec3_t& direction) {
    const double flCos = direction[2], flSin = direction[0];
    return {{{{flCos, 0, flSin}, {0, 1, 0}, {-flSin, 0, flCos}}}};
}

/// A lobe's transform: M = R * [[a, 0, b], [0, c, 0], [d, 0, 1]], where R turns z to the lobe's
/// average direction.
struct LobeShape_t {
    std::array<double, 4> params; ///< a, b, c, d.

    Matrix_t Transform(const Matrix_t& rotation) const {
        const auto& [a, b, c, d] = params;
        return rotation * Matrix_t{{{{a, 0, b}, {0, c, 0}, {d, 0, 1}}}};
    }
};

/// The density of the transformed cosine at w, for M's inverse and its determinant.
double LtcDensity(const Matrix_t& inverse, double flInverseDeterminant, const Vec3_t& w) {
    const Vec3_t original = inverse * w;
    const double flLength = Length(original);
    const double flCos = original[2] / flLength;
    if (flCos <= 0)
        return 0;
    return flCos / k_flPi * std::fabs(flInverseDeterminant) / (flLength * flLength * flLength);
}

/// How far the transformed cosine lies from the lobe, which is scaled to integrate to 1. Half the
/// directions follow each of the two, and each is weighed by the mixture's density.
class CLobeError {
public:
    // The reflected samples depend on the view and alpha but not on the transform, so they are
    // drawn once and reused for each candidate. The magnitude is a divisor later and must not be
    // 0.
    CLobeError(const Vec3_t& view, double flAlpha, double flMagnitude)
        : m_view(view), m_flAlpha(flAlpha), m_flMagnitude(flMagnitude), m_strata(Strata(16)) {
        for (const auto& [u1, u2] : m_strata) {
            const Vec3_t l = Reflect(view, SampleHalfVector(u1, u2, flAlpha));
            if (l[2] > 0)
                m_lobeSamples.push_back(l);
            else
                m_lobeSamples.push_back({0, 0, 0});
        }
    }

    // Estimates the integral of the cubed difference between the two densities. The points stay
    // fixed between calls, so the error changes only with the transform and the search is not
    // misled by noise.
    double operator()(const Matrix_t& transform) const {
        const double flDeterminant = transform.Determinant();
        // The negated test also catches NaN. An infinite error makes the simplex turn away from
        // flattened or mirrored transforms, which have no usable inverse here.
        if (!(flDeterminant > 1e-12))
            return HUGE_VAL;
        const Matrix_t inverse = transform.Inverse();
        const double flInverseDeterminant = 1 / flDeterminant;
        double flError = 0;
        const auto add = [&](const Vec3_t& w) {
            const double flLobe = EvaluateGgxCosine(m_view, w, m_flAlpha) / m_flMagnitude;
            const double flFitted = LtcDensity(inverse, flInverseDeterminant, w);
            // Both halves contribute as many draws, hence the plain average. It stays well above 0
            // wherever either density is large, which keeps single quotients from dominating the
            // sum.
            const double flMixture = (GgxSamplingDensity(m_view, w, m_flAlpha) + flFitted) / 2;
            if (flMixture > 0) {
                const double flDifference = std::fabs(flLobe - flFitted);
                flError += flDifference * flDifference * flDifference / flMixture;
            }
        };
        for (const Vec3_t& l : m_lobeSamples)
            if (l[2] > 0)
                add(l);
        for (const auto& [u1, u2] : m_strata) {
            // A uniform point on the unit disk, lifted to the hemisphere, is distributed as the
            // cosine. After the transform it follows the fitted lobe; if it lands below the
            // horizon, the real lobe is 0 there and the whole fitted density counts as error.
            const double flR = std::sqrt(u1), flPhi = 2 * k_flPi * u2;
            const Vec3_t original{flR * std::cos(flPhi), flR * std::sin(flPhi),
                                  std::sqrt(std::max(1 - u1, 0.0))};
            add(Normalize(transform * original));
        }
        // Skipped samples still count as draws with value 0, so the divisor is 2 * 256 = 512
        // whatever was left out.
        return flError / (2.0 * m_strata.size());
    }

private:
    Vec3_t m_view;
    double m_flAlpha;
    double m_flMagnitude;
    std::vector<std::array<double, 2>> m_strata;
    std::vector<Vec3_t> m_lobeSamples; ///< Zero where the reflection went below the horizon.
};

/// Nelder and Mead's downhill simplex, from a start and a first step in each parameter.
std::array<double, 4> Minimize(const std::function<double(const std::array<double, 4>&)>& f,
                               const std::array<double, 4>& start, double flStep,
                               uint32_t unIterations) {
    constexpr size_t n = 4;
    std::array<std::array<double, n>, n + 1> points;
    std::array<double, n + 1> values;
    for (size_t i = 0; i <= n; ++i) {
        points[i] = start;
        if (i > 0)
            points[i][i - 1] += flStep;
        values[i] = f(points[i]);
    }
    // Negative t goes past the centroid, away from the worst point. With the centroid at 1 and the
    // worst at 3 in one coordinate, t = -1 gives -1, -2 gives -3, -0.5 gives 0 and 0.5 gives 2.
    const auto along = [&](const std::array<double, n>& from, const std::array<double, n>& to,
                           double t) {
        std::array<double, n> p;
        for (size_t k = 0; k < n; ++k)
            p[k] = from[k] + (to[k] - from[k]) * t;
        return p;
    };
    for (uint32_t unIteration = 0; unIteration < unIterations; ++unIteration) {
        std::array<size_t, n + 1> order;
        for (size_t i = 0; i <= n; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return values[a] < values[b]; });
        const size_t best = order[0], worst = order[n], second = order[n - 1];
        // The centroid covers the four better points; the worst is left out because it is the one
        // to be moved across them.
        std::array<double, n> centroid{};
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < n; ++k)
                centroid[k] += points[order[i]][k] / n;

        const auto reflected = along(centroid, points[worst], -1);
        const double flReflected = f(reflected);
        if (flReflected < values[best]) {
            const auto expanded = along(centroid, points[worst], -2);
            const double flExpanded = f(expanded);
            if (flExpanded < flReflected)
                points[worst] = expanded, values[worst] = flExpanded;
            else
                points[worst] = reflected, values[worst] = flReflected;
        } else if (flReflected < values[second]) {
            points[worst] = reflected, values[worst] = flReflected;
        } else {
            // If the reflected point at least beats the worst, the shorter step is tried on that
            // far side, otherwise on the near side.
            const bool bOutside = flReflected < values[worst];
            const auto contracted = along(centroid, points[worst], bOutside ? -0.5 : 0.5);
            const double flContracted = f(contracted);
            if (flContracted < std::min(flReflected, values[worst])) {
                points[worst] = contracted, values[worst] = flContracted;
            } else {
                // No trial helped, so the other points move halfway towards the best and are
                // measured again.
                for (size_t i = 0; i <= n; ++i) {
                    if (i == best)
                        continue;
                    points[i] = along(points[best], points[i], 0.5);
                    values[i] = f(points[i]);
                }
            }
        }
    }
    return points[std::min_element(values.begin(), values.end()) - values.begin()];
}

/// The view direction of a row.
Vec3_t ViewAt(uint32_t unRow) {
    const double flCos = ViewCosineAt(unRow);
    return {std::sqrt(1 - flCos * flCos), 0, flCos};
}

/// Fits one cell, starting from the shape of its neighbour.
Cell_t FitCell(const Vec3_t& view, double flAlpha, std::array<double, 4>& shape) {
    Cell_t cell;
    cell.moments = MeasureGgx(view, flAlpha);
    const Matrix_t rotation = RotationTowards(cell.moments.averageDirection);
    const CLobeError error(view, flAlpha, cell.moments.flMagnitude);
    shape = Minimize(
        [&](const std::array<double, 4>& params) {
            return error(LobeShape_t{params}.Transform(rotation));
        },
        shape, 0.05 * std::max(flAlpha, 0.05), 160);
    const Matrix_t inverse = LobeShape_t{shape}.Transform(rotation).Inverse();
    // The middle entry of the inverse is 1 / c, as the rotation leaves y alone. Dividing by it
    // makes that entry 1, so it need not be stored; with c = 0.25 the other entries are divided by
    // 4.
    const double flScale = inverse.m[1][1];
    cell.inverse = {inverse.m[0][0] / flScale, inverse.m[0][2] / flScale, inverse.m[2][0] / flScale,
                    inverse.m[2][2] / flScale};
    return cell;
}

} // namespace

// Column 0 gives 0.05 and column 31 gives 1.
double RoughnessAt(uint32_t unColumn) {
    return k_flMinRoughness + (1 - k_flMinRoughness) * unColumn / (k_unTableSize - 1);
}

double ViewCosineAt(uint32_t unRow) {
    const double t = double(unRow) / (k_unTableSize - 1);
    // The floor matters only in the last row, where 1 - t * t is 0; row 30 still has about 0.063.
    // It keeps the view's cosine above 0, by which EvaluateGgxCosine divides.
    return std::max(1 - t * t, k_flMinViewCosine);
}

double EvaluateGgxCosine(const Vec3_t& view, const Vec3_t& l, double flAlpha) {
    if (l[2] <= 0 || view[2] <= 0)
        return 0;
    const Vec3_t h = Normalize(view + l);
    const double flShadowing = 1 / (1 + Lambda(view[2], flAlpha) + Lambda(l[2], flAlpha));
    // The usual denominator is 4 * view.z * l.z; the cosine factor of l cancels its second part,
    // so grazing light causes no division by zero.
    return GgxDistribution(h[2], flAlpha) * flShadowing / (4 * view[2]);
}

Moments_t MeasureGgx(const Vec3_t& view, double flAlpha) {
    Moments_t moments;
    Vec3_t sum{};
    const std::vector<std::array<double, 2>> strata = Strata(128);
    for (const auto& [u1, u2] : strata) {
        const Vec3_t h = SampleHalfVector(u1, u2, flAlpha);
        const Vec3_t l = Reflect(view, h);
        const double flDensity = GgxSamplingDensity(view, l, flAlpha);
        // A skipped sample adds 0 but still counts in the averages below, because light lost under
        // the horizon must lower the magnitude.
        if (l[2] <= 0 || flDensity <= 0)
            continue;
        const double flWeight = EvaluateGgxCosine(view, l, flAlpha) / flDensity;
        moments.flMagnitude += flWeight;
        moments.flFresnel += flWeight * std::pow(1 - std::clamp(Dot(view, h), 0.0, 1.0), 5);
        sum = sum + l * flWeight;
    }
    moments.flMagnitude /= strata.size();
    moments.flFresnel /= strata.size();
    // The lobe is symmetric about the xz plane.
    moments.averageDirection = Normalize({sum[0], 0, sum[2]});
    return moments;
}

std::vector<Cell_t> FitTable(uint32_t unThreads) {
    std::vector<Cell_t> table(k_unTableSize * k_unTableSize);
    std::atomic<uint32_t> unNextColumn = 0;
    const auto fitColumns = [&] {
        // A whole column is the unit of work, since its rows depend on one another while columns
        // do not. The atomic counter gives each column to one thread, so no two threads write the
        // same cell.
        for (uint32_t unColumn; (unColumn = unNextColumn++) < k_unTableSize;) {
            const double flRoughness = RoughnessAt(unColumn);
            const double flAlpha = flRoughness * flRoughness;
            // Straight above, the lobe is round; each next angle starts from the last one's shape.
            std::array<double, 4> shape{flAlpha, 0, flAlpha, 0};
            for (uint32_t unRow = 0; unRow < k_unTableSize; ++unRow)
                table[unRow * k_unTableSize + unColumn] = FitCell(ViewAt(unRow), flAlpha, shape);
        }
    };
    // The calling thread works too: a request for 3 starts 2 more, and 0 is treated as 1.
    std::vector<std::jthread> threads(std::max(unThreads, 1u) - 1);
    for (std::jthread& thread : threads)
        thread = std::jthread(fitColumns);
    fitColumns();
    return table;
}

namespace {

// Walks the edges in order and keeps their direction of turn. An edge from z = 1 to z = -3 is cut
// a quarter of the way along. A corner exactly on the horizon may appear twice, and a polygon
// wholly below gives an empty list.
std::vector<Vec3_t> ClipToHorizon(const std::vector<Vec3_t>& corners) {
    std::vector<Vec3_t> above;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec3_t& a = corners[i];
        const Vec3_t& b = corners[(i + 1) % corners.size()];
        if (a[2] >= 0)
            above.push_back(a);
        if ((a[2] >= 0) != (b[2] >= 0))
            above.push_back(a + (b - a) * (a[2] / (a[2] - b[2])));
    }
    return above;
}

} // namespace

double ClampedCosineIntegral(const std::vector<Vec3_t>& corners) {
    const std::vector<Vec3_t> above = ClipToHorizon(corners);
    double flSum = 0;
    // Each edge adds its angle times the z of its plane's unit normal. The corners +x, -y, -x, +y
    // give four angles of pi / 2 with z = -1, which sum to -2 pi and yield 1.
    for (size_t i = 0; i < above.size(); ++i) {
        const Vec3_t a = Normalize(above[i]);
        const Vec3_t b = Normalize(above[(i + 1) % above.size()]);
        const Vec3_t edge = Cross(a, b);
        const double flEdgeLength = Length(edge);
        // Repeated corners, as clipping can produce, span no plane and would divide by zero.
        if (flEdgeLength > 1e-12)
            flSum += std::acos(std::clamp(Dot(a, b), -1.0, 1.0)) * edge[2] / flEdgeLength;
    }
    return std::max(-flSum / (2 * k_flPi), 0.0);
}

// Clipping happens twice, against different horizons: here against the surface, and again in
// ClampedCosineIntegral against the cosine's own after the transform.
double IntegratePolygon(const Cell_t& cell, const std::vector<Vec3_t>& corners) {
    // What lies below the surface sends it nothing, wherever the transform takes it.
    std::vector<Vec3_t> transformed = ClipToHorizon(corners);
    for (Vec3_t& corner : transformed)
        corner = cell.inverse.Apply(corner);
    return cell.moments.flMagnitude * ClampedCosineIntegral(transformed);
}

uint16_t ToHalf(float flValue) {
    const uint32_t unBits = std::bit_cast<uint32_t>(flValue);
    const uint16_t unSign = static_cast<uint16_t>((unBits >> 16) & 0x8000);
    const float flMagnitude = std::fabs(flValue);
    // 65520 lies halfway between the largest half, 65504, and 65536, so values from there on
    // become infinity. The negated comparison lets NaN in as well.
    if (!(flMagnitude < 65520.0f))
        return unSign | (std::isnan(flValue) ? 0x7e00 : 0x7c00);
    if (flMagnitude < 6.103515625e-05f) // Below the smallest normal: steps of 2^-24.
        return unSign | static_cast<uint16_t>(std::lround(flMagnitude * 16777216.0f));
    int nExponent = 0;
    const float flMantissa = std::frexp(flMagnitude, &nExponent); // In [0.5, 1).
    long lMantissa = std::lround((flMantissa * 2 - 1) * 1024);
    // Rounding can carry into the exponent: 1.9999 gives 1024, which becomes mantissa 0 with the
    // next exponent, 0x4000 or 2.0.
    if (lMantissa == 1024) {
        lMantissa = 0;
        ++nExponent;
    }
    return unSign | static_cast<uint16_t>(((nExponent - 1 + 15) << 10) | lMantissa);
}

float FromHalf(uint16_t unHalf) {
    const float flSign = (unHalf & 0x8000) ? -1.0f : 1.0f;
    const int nExponent = (unHalf >> 10) & 0x1f;
    const int nMantissa = unHalf & 0x3ff;
    // Zero and the subnormals have no implied leading 1 and share the step of 2^-24; the sign
    // survives on zero.
    if (nExponent == 0)
        return flSign * std::ldexp(static_cast<float>(nMantissa), -24);
    if (nExponent == 31)
        return nMantissa ? NAN : flSign * INFINITY;
    // For 0xc000 the exponent field is 16 and the mantissa 0, which gives -1 * 1.0 * 2^1 = -2.
    return flSign * std::ldexp(1.0f + nMantissa / 1024.0f, nExponent - 15);
}

} // namespace ltc
