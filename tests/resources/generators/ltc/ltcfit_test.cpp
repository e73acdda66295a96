/*
 * Checks the two prebuilt lookup tables for reflected rectangle lights against brute-force
 * integration of the GGX lobe. The fixture decodes both tables once into shared static storage,
 * and LookUp turns a roughness and a view cosine into a filtered cell. One test passes that cell
 * and a light's corners to IntegratePolygon and compares the result with a sum over small pieces
 * of the light. The other compares the cell's two stored moments with sums over the hemisphere.
 * All vectors are in a frame whose z axis is the surface normal, with the shaded point at the
 * origin and the viewer in the xz plane.
 */
#include "ltcfit.h"

#include "support/privatefolders.h"
#include "vrcommon/images/textureimage.h"
#include "vrcore/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace ltc;

namespace {

/// The tables as the build wrote them, read back the way the compositor reads them.
class LightingTables : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int i = 0; i < 2; ++i) {
            // The files count from one while s_tables counts from zero, so i = 0 loads ltc_1.dds.
            const std::string sPath =
                support::RuntimePath("resources/reflections/ltc_" + std::to_string(i + 1) + ".dds");
            std::optional<TextureImage_t> image = DecodeDds(ReadFileBytes(sPath));
            ASSERT_TRUE(image) << sPath;
            ASSERT_EQ(image->eFormat, gpu::EFormat::R16G16B16A16_Float);
            ASSERT_EQ(image->unWidth, k_unTableSize);
            ASSERT_EQ(image->unHeight, k_unTableSize);
            ASSERT_EQ(image->mipLevels.size(), 1u);
            s_tables[i].resize(k_unTableSize * k_unTableSize);
            const std::vector<uint8_t>& bytes = image->mipLevels[0];
            // Eight bytes are four half floats. This check keeps the copies below inside the
            // buffer.
            ASSERT_EQ(bytes.size(), s_tables[i].size() * 8);
            for (size_t unTexel = 0; unTexel < s_tables[i].size(); ++unTexel)
                for (size_t c = 0; c < 4; ++c) {
                    uint16_t unHalf;
                    // Copied rather than read through a cast pointer, since a byte buffer may not
                    // be accessed as uint16_t.
                    memcpy(&unHalf, &bytes[unTexel * 8 + c * 2], 2);
                    s_tables[i][unTexel][c] = FromHalf(unHalf);
                }
        }
    }

    /// The tables' cell between texels, bilinear as a sampler filters them.
    static Cell_t LookUp(double flRoughness, double flViewCosine) {
        // Needs a roughness from k_flMinRoughness to 1: a smaller one makes x negative, which the
        // unsigned cast below can't represent.
        const double x =
            (flRoughness - k_flMinRoughness) / (1 - k_flMinRoughness) * (k_unTableSize - 1);
        // Row 0 is the view straight down the normal and the last row is grazing. The square root
        // spends half the rows on cosines from 1 to 0.75, as sqrt(1 - 0.75) = 0.5.
        const double y = std::sqrt(1 - flViewCosine) * (k_unTableSize - 1);
        const auto texel = [&](int i) {
            // Stops one short of the last texel so that x0 + 1 stays in the table. At roughness 1,
            // x is k_unTableSize - 1, so fx becomes 1 and the last column is taken whole.
            const uint32_t x0 = std::min(static_cast<uint32_t>(x), k_unTableSize - 2);
            const uint32_t y0 = std::min(static_cast<uint32_t>(y), k_unTableSize - 2);
            const double fx = x - x0, fy = y - y0;
            std::array<double, 4> value{};
            for (size_t c = 0; c < 4; ++c) {
                const auto at = [&](uint32_t u, uint32_t v) {
                    return s_tables[i][v * k_unTableSize + u][c];
                };
                value[c] = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
            }
            return value;
        };
        // The first table holds the four inverse terms. Of the second, only the first two channels
        // are used here.
        const auto inverse = texel(0), moments = texel(1);
        Cell_t cell;
        cell.inverse = {inverse[0], inverse[1], inverse[2], inverse[3]};
        cell.moments.flMagnitude = moments[0];
        cell.moments.flFresnel = moments[1];
        return cell;
    }

    // Row by row, with roughness along a row and the view angle down the rows.
    static inline std::array<std::vector<std::array<float, 4>>, 2> s_tables;
};

Vec3_t View(double flCos) {
    return {std::sqrt(1 - flCos * flCos), 0, flCos};
}

/// A rectangle light: its centre, and its two half sides, which turn anticlockwise seen from the
/// side that shines.
struct Rectangle_t {
    Vec3_t centre, halfU, halfV;

    std::vector<Vec3_t> Corners() const {
        std::vector<Vec3_t> corners;
        for (const auto& [s, t] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
            corners.push_back({centre[0] + s * halfU[0] + t * halfV[0],
                               centre[1] + s * halfU[1] + t * halfV[1],
                               centre[2] + s * halfU[2] + t * halfV[2]});
        return corners;
    }
};

/// The reflected share of the rectangle's light, summed over small pieces of its area.
double IntegrateNumerically(const Rectangle_t& light, const Vec3_t& view, double flAlpha) {
    constexpr int k_nSteps = 600;
    const Vec3_t& u = light.halfU;
    const Vec3_t& v = light.halfV;
    // Points to the side that shines, as the half sides turn anticlockwise about it. Its length is
    // a quarter of the rectangle's area.
    const Vec3_t normal{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]};
    const double flArea =
        4 * std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const double flNormalLength = flArea / 4;
    double flSum = 0;
    for (int i = 0; i < k_nSteps; ++i)
        for (int j = 0; j < k_nSteps; ++j) {
            // The middle of each piece, from -1 to 1 across the light: with 600 steps, i = 0 gives
            // about -0.9983 and i = 599 about 0.9983.
            const double s = (i + 0.5) / k_nSteps * 2 - 1, t = (j + 0.5) / k_nSteps * 2 - 1;
            const Vec3_t p{light.centre[0] + s * u[0] + t * v[0],
                           light.centre[1] + s * u[1] + t * v[1],
                           light.centre[2] + s * u[2] + t * v[2]};
            const double flDistance2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
            const double flDistance = std::sqrt(flDistance2);
            const Vec3_t l{p[0] / flDistance, p[1] / flDistance, p[2] / flDistance};
            // Seen from its shining side only.
            const double flFacing =
                -(l[0] * normal[0] + l[1] * normal[1] + l[2] * normal[2]) / flNormalLength;
            if (flFacing <= 0)
                continue;
            // flFacing / flDistance2 turns a piece's area into the solid angle it fills at the
            // origin. Pieces below the horizon are not skipped here, so they count as whatever
            // EvaluateGgxCosine returns for them.
            flSum += EvaluateGgxCosine(view, l, flAlpha) * flFacing / flDistance2;
        }
    return flSum * flArea / (k_nSteps * k_nSteps);
}

/// A rectangle of w x h facing the origin from the direction, at that distance.
Rectangle_t Facing(const Vec3_t& direction, double flDistance, double w, double h) {
    const double flLength = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                      direction[2] * direction[2]);
    const Vec3_t d{direction[0] / flLength, direction[1] / flLength, direction[2] / flLength};
    // Any axis across d; the second completes an anticlockwise pair seen from the origin.
    Vec3_t a = std::fabs(d[1]) < 0.9 ? Vec3_t{d[2], 0, -d[0]} : Vec3_t{1, 0, 0};
    const double flA = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    a = {a[0] / flA, a[1] / flA, a[2] / flA};
    // With b = a x d, the normal a x b comes out as -d, towards the origin. For d = (0, 0, 1), a
    // is (1, 0, 0), b is (0, -1, 0) and a x b is (0, 0, -1).
    const Vec3_t b{a[1] * d[2] - a[2] * d[1], a[2] * d[0] - a[0] * d[2], a[0] * d[1] - a[1] * d[0]};
    return {{d[0] * flDistance, d[1] * flDistance, d[2] * flDistance},
            {a[0] * w / 2, a[1] * w / 2, a[2] * w / 2},
            {b[0] * h / 2, b[1] * h / 2, b[2] * h / 2}};
}

// Swapping the half sides keeps the same rectangle but reverses the order of its corners, so it
// shines the other way.
Rectangle_t Flipped(Rectangle_t light) {
    std::swap(light.halfU, light.halfV);
    return light;
}

TEST_F(LightingTables, ReflectRectangleLightsAsTheSurfaceModelDoes) {
    struct Case_t {
        const char* pchName;
        double flRoughness, flViewCosine;
        Rectangle_t light;
    };
    // The view direction reflected about the normal, where a smooth surface would show its
    // highlight.
    const auto mirror = [](double flCos) {
        const Vec3_t v = View(flCos);
        return Vec3_t{-v[0], 0, v[2]};
    };
    const Case_t cases[] = {
        {"glint, glossy", 0.3, 0.8, Facing(mirror(0.8), 2, 1, 1)},
        {"glint near grazing", 0.25, 0.3, Facing(mirror(0.3), 3, 1, 0.5)},
        {"glint between texels", 0.417, 0.61, Facing(mirror(0.61), 1.5, 0.4, 1.2)},
        {"large light above, rough", 0.7, 0.5, Facing({0, 0, 1}, 1, 3, 3)},
        {"off to the side, rough", 1.0, 0.9, Facing({0.3, 0.8, 0.5}, 1.2, 1, 1)},
        {"behind the viewer", 0.5, 0.7, Facing(View(0.7), 1, 1, 1)},
        {"cut by the horizon", 0.45, 0.7, {{-1, 0, 0}, {0, 0, 0.6}, {0, -1, 0}}},
    };
    for (const Case_t& c : cases) {
        const double flAlpha = c.flRoughness * c.flRoughness;
        const Vec3_t view = View(c.flViewCosine);
        const double flExpected = IntegrateNumerically(c.light, view, flAlpha);
        const double flFitted =
            IntegratePolygon(LookUp(c.flRoughness, c.flViewCosine), c.light.Corners());
        // A tenth of the light, or a hundredth of all that the surface reflects: the lobe's far
        // tails are where a cosine fits it least.
        const double flAll = LookUp(c.flRoughness, c.flViewCosine).moments.flMagnitude;
        // The second term keeps the tolerance from vanishing where hardly any light is reflected.
        // With 0.5 expected and 0.9 in all, the margin is 0.05 + 0.009 = 0.059.
        EXPECT_NEAR(flFitted, flExpected, 0.1 * flExpected + 0.01 * flAll) << c.pchName;
        EXPECT_EQ(
            IntegratePolygon(LookUp(c.flRoughness, c.flViewCosine), Flipped(c.light).Corners()), 0)
            << c.pchName << ": seen from the back";
    }
}

TEST_F(LightingTables, HoldTheLobesMagnitudeAndFresnelShare) {
    // Over the whole hemisphere, on a grid in the angles.
    const auto integrate = [](double flRoughness, double flViewCosine, bool bFresnel) {
        constexpr int k_nSteps = 1500;
        const double flAlpha = flRoughness * flRoughness;
        const Vec3_t view = View(flViewCosine);
        double flSum = 0;
        for (int i = 0; i < k_nSteps; ++i) {
            // Finer near the pole: cos = 1 - x^2 crowds steps towards the mirror direction too.
            const double x = (i + 0.5) / k_nSteps, flCos = 1 - x * x,
                         flSin = std::sqrt(1 - flCos * flCos);
            for (int j = 0; j < k_nSteps; ++j) {
                const double flPhi = (j + 0.5) / k_nSteps * 2 * std::numbers::pi;
                const Vec3_t l{flSin * std::cos(flPhi), flSin * std::sin(flPhi), flCos};
                double flValue = EvaluateGgxCosine(view, l, flAlpha);
                if (bFresnel) {
                    const Vec3_t h{view[0] + l[0], view[1] + l[1], view[2] + l[2]};
                    const double flH = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
                    // The y term is left out because View always returns y = 0.
                    const double flViewHalf = (view[0] * h[0] + view[2] * h[2]) / flH;
                    // Schlick's Fresnel weight. The result is the weighted integral itself, not
                    // its ratio to the magnitude.
                    flValue *= std::pow(1 - flViewHalf, 5);
                }
                // d(cos) = 2x dx.
                flSum += flValue * 2 * x;
            }
        }
        // Multiplies in the step sizes, dx = 1 / k_nSteps and dphi = 2 pi / k_nSteps, left out of
        // the loops.
        return flSum / k_nSteps * (2 * std::numbers::pi / k_nSteps);
    };
    const struct {
        double flRoughness, flViewCosine;
    } points[] = {{0.35, 0.9}, {0.6, 0.5}, {1.0, 0.2}, {0.2, 0.4}};
    for (const auto& point : points) {
        const Cell_t cell = LookUp(point.flRoughness, point.flViewCosine);
        const double flMagnitude = integrate(point.flRoughness, point.flViewCosine, false);
        const double flFresnel = integrate(point.flRoughness, point.flViewCosine, true);
        EXPECT_NEAR(cell.moments.flMagnitude, flMagnitude, 0.02 * flMagnitude)
            << point.flRoughness << ", " << point.flViewCosine;
        // The weight is close to 0 where view and half vector nearly agree, so the integral can be
        // tiny. The fixed 0.002 then carries the tolerance.
        EXPECT_NEAR(cell.moments.flFresnel, flFresnel, 0.05 * flFresnel + 0.002)
            << point.flRoughness << ", " << point.flViewCosine;
    }
}

} // namespace
