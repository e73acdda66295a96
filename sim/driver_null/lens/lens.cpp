/*
 * Simulates a lens: where in the rendered image each colour channel of a viewport point comes
 * from, the way back, and which corners of the image stay hidden. Both mappings scale a point
 * about the centre by a factor that depends on its radius alone, so its direction is kept and the
 * inverse comes down to one equation for the radius. The meshes do not depend on the distortion or
 * the aspect ratio; all types are built from one rounded outline.
 */
#include "driver_null/lens/lens.h"

#include <cmath>
#include <numbers>

using namespace vr;

namespace {

constexpr double k_flBarrel = 0.2;
// Indexed by EVRDistortionChannel, so the order must follow that enum.
constexpr double k_channelScales[] = {0.99, 1.0, 1.012};

constexpr double k_flCornerRadius = 0.25; ///< Of the rendered image's sides.
constexpr int k_nCornerSegments = 8;
// In the order of rising angle: the arc of corner n starts at n times 90 degrees. Another order
// would make the outline cross itself.
constexpr HmdVector2_t k_corners[] = {{{1, 1}}, {{0, 1}}, {{0, 0}}, {{1, 0}}};

/// Green at the viewport's side edges comes from the image's side edges.
double GetMagnification(EVRDistortionChannel eChannel, double flRadius) {
    // For green the factor is 1 / 1.2 = 0.833 in the centre and 1.2 / 1.2 = 1 at radius 1.
    return k_channelScales[eChannel] * (1 + k_flBarrel * flRadius * flRadius) / (1 + k_flBarrel);
}

DistortionCoordinate_t ScaleAboutCenter(DistortionCoordinate_t point, double flScale) {
    return {static_cast<float>(0.5 + (point.u - 0.5) * flScale),
            static_cast<float>(0.5 + (point.v - 0.5) * flScale)};
}

/// A rectangle with round corners: one arc for each of k_corners.
std::vector<HmdVector2_t> BuildOutline() {
    std::vector<HmdVector2_t> outline;
    for (int nCorner = 0; const HmdVector2_t& corner : k_corners) {
        const double flCenterU = std::lerp(k_flCornerRadius, 1 - k_flCornerRadius, corner.v[0]);
        const double flCenterV = std::lerp(k_flCornerRadius, 1 - k_flCornerRadius, corner.v[1]);
        // Both ends are included, so each arc has 9 points and the outline 36. BuildHiddenAreaMesh
        // counts on that.
        for (int nStep = 0; nStep <= k_nCornerSegments; ++nStep) {
            const double flAngle =
                (nCorner + static_cast<double>(nStep) / k_nCornerSegments) * std::numbers::pi / 2;
            outline.push_back(
                {{static_cast<float>(flCenterU + k_flCornerRadius * std::cos(flAngle)),
                  static_cast<float>(flCenterV + k_flCornerRadius * std::sin(flAngle))}});
        }
        ++nCorner;
    }
    return outline;
}

} // namespace

CLens::CLens(uint32_t unWidth, uint32_t unHeight)
    : m_flAspect(static_cast<double>(unHeight) / unWidth) {}

DistortionCoordinates_t CLens::Distort(DistortionCoordinate_t point) const {
    const double flRadius = GetRadius(point);
    return {ScaleAboutCenter(point, GetMagnification(DistortionChannel_Red, flRadius)),
            ScaleAboutCenter(point, GetMagnification(DistortionChannel_Green, flRadius)),
            ScaleAboutCenter(point, GetMagnification(DistortionChannel_Blue, flRadius))};
}

DistortionCoordinate_t CLens::Undistort(EVRDistortionChannel eChannel,
                                        DistortionCoordinate_t point) const {
    // The one real root of r + barrel r^3 = target.
    const double flTarget = GetRadius(point) / GetMagnification(eChannel, 0);
    // With r = unit * sinh(t) the cubic becomes sinh(3t) = 3 * target / unit, which asinh solves
    // directly. Green at radius 1 has the target 1 / 0.833 = 1.2, and r = 1 fits: 1 + 0.2 = 1.2.
    const double flUnit = 2 / std::sqrt(3 * k_flBarrel);
    const double flRadius = flUnit * std::sinh(std::asinh(3 * flTarget / flUnit) / 3);
    // The magnification belongs to the radius before distortion, which is why that had to be found
    // first.
    return ScaleAboutCenter(point, 1 / GetMagnification(eChannel, flRadius));
}

std::vector<HmdVector2_t> CLens::BuildHiddenAreaMesh(EHiddenAreaMeshType eType) {
    const std::vector<HmdVector2_t> outline = BuildOutline();
    if (eType == HiddenAreaMesh_LineLoop)
        return outline;

    constexpr size_t k_unArcPoints = k_nCornerSegments + 1;
    std::vector<HmdVector2_t> triangles;
    for (size_t i = 0; i < outline.size(); ++i) {
        const size_t unNext = (i + 1) % outline.size();
        // The inverse mesh is a fan around the centre that covers the visible part. The other
        // fills each corner with 8 triangles up to its arc, and skips the steps from one arc to
        // the next (8 to 9, 35 to 0), which run along the image's sides. The corner lies on the
        // far side of the arc from the centre, so its two outline points are swapped to keep the
        // same winding.
        if (eType == HiddenAreaMesh_Inverse)
            triangles.insert(triangles.end(), {{{0.5f, 0.5f}}, outline[i], outline[unNext]});
        else if (unNext % k_unArcPoints != 0)
            triangles.insert(triangles.end(),
                             {k_corners[i / k_unArcPoints], outline[unNext], outline[i]});
    }
    return triangles;
}

double CLens::GetRadius(DistortionCoordinate_t point) const {
    // 1 at the middle of the left and right edges. The vertical part is scaled by height over
    // width, so that equal radii form a circle in pixels.
    return 2 * std::hypot(point.u - 0.5, (point.v - 0.5) * m_flAspect);
}
