/// The lighting tables of rectangular lights on glossy surfaces. A surface's reflection of the
/// light from one direction, times the cosine, is close to a clamped cosine lobe seen through a
/// linear transform M of directions; the integral over a polygon is then the cosine's integral
/// over the polygon transformed by M's inverse, which has a closed form. These are fitted here.
///
/// Directions are in the surface's frame: the normal is z, and the viewer lies in the xz plane
/// on the side of +x. Lengths of the lobe's parameters follow the common GGX model with a
/// height-correlated Smith shadowing term and no Fresnel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ltc {

using Vec3_t = std::array<double, 3>;

/// The table's grid: roughness (the square root of GGX's alpha) across, and sqrt(1 - cos) of
/// the angle between the view and the normal down. The first and last texels lie on the ends.
inline constexpr uint32_t k_unTableSize = 32;
inline constexpr double k_flMinRoughness = 0.05;
inline constexpr double k_flMinViewCosine = 0.02;

double RoughnessAt(uint32_t unColumn);
double ViewCosineAt(uint32_t unRow);

/// The reflected share towards the viewer of light arriving from l, times l's cosine; 0 below
/// the horizon.
double EvaluateGgxCosine(const Vec3_t& view, const Vec3_t& l, double flAlpha);

/// The integral of EvaluateGgxCosine over the hemisphere, and of it weighted by Schlick's
/// (1 - v.h)^5, so that the light reflected with a reflectance f0 at normal incidence is
/// f0 * (magnitude - fresnel) + fresnel.
struct Moments_t {
    double flMagnitude = 0;
    double flFresnel = 0;
    Vec3_t averageDirection{}; ///< Of the lobe, unit length.
};
Moments_t MeasureGgx(const Vec3_t& view, double flAlpha);

/// The inverse of M, up to scale, which is all that polygons need: rows x, y and z, with the
/// middle entry 1 and the zero entries that an isotropic lobe in the xz plane has.
struct InverseTransform_t {
    double m00 = 1, m02 = 0, m20 = 0, m22 = 1;

    Vec3_t Apply(const Vec3_t& v) const {
        return {m00 * v[0] + m02 * v[2], v[1], m20 * v[0] + m22 * v[2]};
    }
};

struct Cell_t {
    InverseTransform_t inverse;
    Moments_t moments;
};

/// Row by row (view), each row column by column (roughness). The columns are shared out among
/// the threads; the result is the same for any number of them.
std::vector<Cell_t> FitTable(uint32_t unThreads);

/// The cosine's integral over the polygon with these corners (seen from the origin, in order),
/// divided by pi: 1 for the whole upper hemisphere. The part below the horizon is cut away.
/// Corners that turn anticlockwise as seen from the origin give a positive value, which is a
/// light facing the origin; the other way round, nothing.
double ClampedCosineIntegral(const std::vector<Vec3_t>& corners);

/// The share of a light of radiance 1 that a polygon reflects towards the viewer, through the
/// fitted transform: the integral of EvaluateGgxCosine over it.
double IntegratePolygon(const Cell_t& cell, const std::vector<Vec3_t>& corners);

/// IEEE half precision, rounded to nearest.
uint16_t ToHalf(float flValue);
float FromHalf(uint16_t unHalf);

} // namespace ltc
