/*
 * Finds the mip level an overlay needs where the user looks, and how much the gaze counts for that
 * overlay. ComputeGazeRays makes the gaze ray and three rays around it; ComputeGazeTextureLod
 * meets the panel with them, projects the hits to the screen and fits how texture coordinates
 * change there; ComputeTextureLod turns that into a level. The gaze ray comes first among the
 * directions, and the functions that read them rely on that order.
 */
#include "scenemixer/passes/gazemips.h"

#include "scenemixer/passes/eyetransforms.h"
#include "vrcommon/math/matrix44.h"
#include "vrcommon/math/vector.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vr;

namespace {

/// A corner of the patch of screen, in clip space, with the texel coordinates there.
struct ClipVertex_t {
    double x, y, z, w, u, v;
};
using Polygon_t = std::vector<ClipVertex_t>;

// Corners with a smaller w are cut away, so that the later division by w never meets zero or a
// negative value.
constexpr double k_flNearestW = 1e-5;

/// The panel's own (u, v) where the ray meets its surface, and the distance along the ray.
std::optional<PanelIntersection_t> Intersect(const CurvedPanel& panel, const HmdVector3_t& vFrom,
                                             const HmdVector3_t& vAlong) {
    // With the full bounds, the panel's edges lie at 0 and 1 whatever part of a texture it shows,
    // as ComputeOverlayGazeWeight expects.
    CurvedPanel whole = panel;
    whole.bounds = k_fullTextureBounds;
    return SharedOverlay_ComputeIntersection(whole, vFrom, vAlong);
}

ClipVertex_t Lerp(const ClipVertex_t& a, const ClipVertex_t& b, double t) {
    return {std::lerp(a.x, b.x, t),
            std::lerp(a.y, b.y, t),
            std::lerp(a.z, b.z, t),
            std::lerp(a.w, b.w, t),
            0,
            0};
}

/// Keeps the part where the plane's value is not negative.
template <typename Plane>
Polygon_t ClipAgainst(const Polygon_t& polygon, Plane distanceOf, bool bPerspectiveUv) {
    Polygon_t kept;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const ClipVertex_t& a = polygon[i];
        const ClipVertex_t& b = polygon[(i + 1) % polygon.size()];
        const double flA = distanceOf(a), flB = distanceOf(b);
        if (flA >= 0)
            kept.push_back(a);
        if ((flA >= 0) == (flB >= 0))
            continue;
        // The signs differ here, so the divisor is not zero: distances 3 and -1 put the crossing
        // at 0.75 of the edge.
        const double t = flA / (flA - flB);
        ClipVertex_t between = Lerp(a, b, t);
        if (bPerspectiveUv && std::abs(between.w) > 1e-20) {
            between.u = std::lerp(a.u * a.w, b.u * b.w, t) / between.w;
            between.v = std::lerp(a.v * a.w, b.v * b.w, t) / between.w;
        }
        kept.push_back(between);
    }
    return kept;
}

/// What of the triangle lies in front of the eye and within the view.
Polygon_t ClipGazePolygon(Polygon_t polygon) {
    polygon = ClipAgainst(
        polygon, [](const ClipVertex_t& p) { return p.w - k_flNearestW; }, false);
    for (double ClipVertex_t::*pAxis : {&ClipVertex_t::x, &ClipVertex_t::y, &ClipVertex_t::z}) {
        polygon = ClipAgainst(
            polygon, [&](const ClipVertex_t& p) { return p.w - p.*pAxis; }, true);
        polygon = ClipAgainst(
            polygon, [&](const ClipVertex_t& p) { return p.w + p.*pAxis; }, true);
    }
    return polygon;
}

/// The least-squares plane of each attribute over the screen: d/dx and d/dy of u/w, v/w and 1/w.
std::optional<std::array<double, 6>> ComputeScreenGradients(const HmdVector2_t& vScreenSize,
                                                            const Polygon_t& polygon) {
    const double n = static_cast<double>(polygon.size());
    if (polygon.size() < 3)
        return std::nullopt;
    double flSumX = 0, flSumY = 0, flSumXX = 0, flSumXY = 0, flSumYY = 0;
    std::array<double, 3> sums{}, sumsX{}, sumsY{};
    for (const ClipVertex_t& p : polygon) {
        const double s = 1 / p.w;
        const double x = (1 + p.x * s) * 0.5 * vScreenSize.v[0];
        // y is not turned over for the screen; ComputeTextureLod gives the same level for either
        // sign of the y gradients.
        const double y = (1 + p.y * s) * 0.5 * vScreenSize.v[1];
        const std::array<double, 3> attributes{p.u * s, p.v * s, s};
        flSumX += x;
        flSumY += y;
        flSumXX += x * x;
        flSumXY += x * y;
        flSumYY += y * y;
        for (size_t i = 0; i < attributes.size(); ++i) {
            sums[i] += attributes[i];
            sumsX[i] += attributes[i] * x;
            sumsY[i] += attributes[i] * y;
        }
    }
    // Sums about the mean. The determinant is zero when the corners lie on one line, where no
    // plane can be fitted.
    const double flSxx = flSumXX - flSumX * flSumX / n;
    const double flSxy = flSumXY - flSumX * flSumY / n;
    const double flSyy = flSumYY - flSumY * flSumY / n;
    const double flDeterminant = flSxx * flSyy - flSxy * flSxy;
    if (std::abs(flDeterminant) < 1e-20)
        return std::nullopt;

    std::array<double, 6> gradients{};
    for (size_t i = 0; i < sums.size(); ++i) {
        const double flSfx = sumsX[i] - sums[i] * flSumX / n;
        const double flSfy = sumsY[i] - sums[i] * flSumY / n;
        // Cramer's rule on the two normal equations. The results go in pairs, x before y, as
        // ComputeTextureLod reads them.
        gradients[2 * i] = (flSfx * flSyy - flSxy * flSfy) / flDeterminant;
        gradients[2 * i + 1] = (flSfy * flSxx - flSxy * flSfx) / flDeterminant;
    }
    return gradients;
}

} // namespace

GazeRays_t ComputeGazeRays(EVREye eEye, const RenderFrameState& frame,
                           const HmdMatrix44_t& matProjection, bool bAhead) {
    // Without the eye's rotation, so matProjection has to belong to that view and not to the
    // lens's.
    const HmdMatrix44_t matEyePose = ComputeEyePose(eEye, frame, false);
    const HmdMatrix34_t xfEye = Matrix34_FromMatrix44(matEyePose);
    GazeRays_t rays;
    rays.matClipFromStanding =
        matProjection * Matrix44_Invert(matEyePose).value_or(k_identityMatrix44);
    rays.vEyePosition = Matrix34_GetTranslation(xfEye);

    const HmdVector3_t vGazePoint = Matrix34_TransformPoint(frame.xfHead, frame.gaze.vGazePoint);
    HmdVector3_t vGaze = vGazePoint - rays.vEyePosition;
    vGaze = Vector_Length(vGaze) > 0 ? Vector_Normalize(vGaze) : HmdVector3_t{};
    if (bAhead)
        vGaze = -Matrix34_GetColumn(frame.xfHead, 2);

    // The corners spread along the eye's axes, wherever the gaze points, and are not normalized.
    const HmdVector3_t vRight = Matrix34_GetColumn(xfEye, 0);
    const HmdVector3_t vUp = Matrix34_GetColumn(xfEye, 1);
    // A triangle of radius 0.01: 0.00866 and 0.005 are its cosine and sine of 30 degrees.
    rays.directions = {vGaze, vGaze + vUp * 0.01f, vGaze - vRight * 0.00866f - vUp * 0.005f,
                       vGaze + vRight * 0.00866f - vUp * 0.005f};
    return rays;
}

// The weight is 1 with the gaze on the overlay and falls to 0 as it moves off by the angle of the
// turn below. A gaze that does not meet the panel's surface also gives 1.
float ComputeOverlayGazeWeight(const GazeRays_t& rays, const CurvedPanel& panel) {
    const HmdVector3_t& vGaze = rays.directions[0];
    const auto hit = Intersect(panel, rays.vEyePosition, vGaze);
    if (!hit || hit->bInside)
        return 1;

    // The gaze turned toward the overlay's centre by about 11.4 degrees.
    const HmdVector3_t vToCentre =
        Vector_Normalize(Matrix34_GetTranslation(panel.pose) - rays.vEyePosition);
    const float m = Vector_Dot(vGaze, vToCentre);
    // Gaze and centre in line leave no direction to turn in and would divide by zero; NaN ends
    // here too.
    if (!(m * m < 1))
        return 1;
    // vToCentre less its part along the gaze, divided by its length, is the unit vector square to
    // the gaze; the factors are the sine and cosine of the turn.
    const HmdVector3_t vTurned =
        (vToCentre - vGaze * m) / std::sqrt(1 - m * m) * 0.1980198f + vGaze * 0.980198f;
    const auto turned = Intersect(panel, rays.vEyePosition, vTurned);
    if (!turned)
        return 1;

    const auto [u, v] = hit->vTextureCoordinates.v;
    // The axis on which the gaze is farther from the middle decides, with e as the edge on that
    // side.
    const int nAxis = std::abs(u - 0.5f) >= std::abs(v - 0.5f) ? 0 : 1;
    const float r = hit->vTextureCoordinates.v[nAxis];
    const float s = turned->vTextureCoordinates.v[nAxis];
    const float e = r > 0.5f ? 1.0f : 0.0f;
    if (r == s)
        return 0;
    // The share of the turn that lies inside the edge: r = 1.2, s = 0.9 and e = 1 give 1/3, while
    // a turn that stays outside, as with s = 1.1, clamps to 0.
    return std::clamp((e - s) / (r - s), 0.0f, 1.0f);
}

std::optional<GazeLod_t> ComputeGazeTextureLod(const GazeRays_t& rays,
                                               const GazeMipTarget_t& target,
                                               const HmdVector2_t& vScreenSize) {
    GazeLod_t result{};
    std::array<ClipVertex_t, 4> vertices{};
    for (size_t i = 0; i < rays.directions.size(); ++i) {
        const auto hit = Intersect(target.panel, rays.vEyePosition, rays.directions[i]);
        if (!hit)
            return std::nullopt;
        const HmdVector3_t vPoint = rays.vEyePosition + rays.directions[i] * hit->flDistance;
        result.hits[i] = vPoint;
        if (i == 0)
            result.bGazeInside = hit->bInside;
        const HmdVector4_t vClip = Matrix44_Transform(rays.matClipFromStanding,
                                                      {{vPoint.v[0], vPoint.v[1], vPoint.v[2], 1}});
        const auto [u, v] = hit->vTextureCoordinates.v;
        vertices[i] = {vClip.v[0], vClip.v[1], vClip.v[2], vClip.v[3], u, v};
    }
    const ClipVertex_t& centre = vertices[0];
    const auto gradients = ComputeScreenGradients(
        vScreenSize, ClipGazePolygon({vertices[1], vertices[2], vertices[3]}));
    if (!gradients)
        return std::nullopt;
    result.flLod =
        ComputeTextureLod(target.flTexelsWide, target.flTexelsHigh,
                          {{float(centre.u), float(centre.v)}}, float(centre.w), *gradients, true);
    return result;
}

float ComputeTextureLod(float flTexelsWide, float flTexelsHigh, const HmdVector2_t& vUv, float flW,
                        const std::array<double, 6>& gradients, bool bAnisotropic) {
    const auto [u, v] = vUv.v;
    // Quotient rule: u is u/w over 1/w, so its slope is that of u/w less u times that of 1/w, all
    // times w.
    const double flDuDx = (gradients[0] - u * gradients[4]) * flW * flTexelsWide;
    const double flDuDy = (gradients[1] - u * gradients[5]) * flW * flTexelsWide;
    const double flDvDx = (gradients[2] - v * gradients[4]) * flW * flTexelsHigh;
    const double flDvDy = (gradients[3] - v * gradients[5]) * flW * flTexelsHigh;
    const double a = flDuDx * flDuDx + flDvDx * flDvDx;
    const double c = flDuDy * flDuDy + flDvDy * flDvDy;
    const double b = flDuDx * flDuDy + flDvDx * flDvDy;
    // a and c are the squared lengths, in texels, of a one-pixel step in x and y. With a = 16, c =
    // 1 and b = 0, anisotropic sampling takes the footprint's short axis, 1, for level 0;
    // otherwise the longer step, 4, gives level 2.
    const double r =
        bAnisotropic
            ? std::sqrt(std::max(
                  0.0, (a + c - std::sqrt(std::max(0.0, 4 * b * b + (a - c) * (a - c)))) / 2))
            : std::max(std::sqrt(a), std::sqrt(c));
    // The floor keeps log2 finite when the footprint is zero; magnified textures give negative
    // levels.
    return static_cast<float>(std::log2(std::max(r, 1e-8)));
}

std::optional<uint32_t> GetMaxGazeMipLevel(uint32_t unWidth, uint32_t unHeight) {
    const uint32_t unSide = std::min(unWidth, unHeight);
    if (unSide <= 1)
        return std::nullopt;
    // A 300 by 200 texture gives 7, since 128 is the largest power of two within 200, unless the
    // cap is lower.
    return std::min<uint32_t>(static_cast<uint32_t>(std::floor(std::log2(unSide))),
                              k_unMaxOverlayMipLevels - 1);
}

uint32_t GetGazeMipCount(float flLevel) {
    // Written so that NaN, like a negative level, asks for the base level alone.
    if (!(flLevel > 0))
        return 1;
    // Level 2.3 lies between levels 2 and 3, so levels 0 to 3 are needed: a count of 4, if the cap
    // allows.
    return std::min<uint32_t>(static_cast<uint32_t>(std::ceil(flLevel)) + 1,
                              k_unMaxOverlayMipLevels);
}
