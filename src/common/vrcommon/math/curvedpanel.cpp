/*
 * Sizes, bends and places a panel, gives the frame at a point on it, and finds where a ray meets
 * it. CSurface holds the geometry and works in the panel's own space: GetPoint goes from (u, v) to
 * a point, while Intersect and GetPanelPoint go from a ray back to (u, v). The functions outside
 * it apply the pose. A CSurface copies what it needs from the panel when constructed, so one must
 * be made anew after the panel changes.
 */
#include "vrcommon/math/curvedpanel.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <numbers>

using namespace vr;

namespace {

constexpr float k_flFullCircle = 2 * std::numbers::pi_v<float>;
// The apex of the cone is radius / sin(pitch) away: 1000 radii at this pitch, and infinitely far
// at 0. Smaller pitches are therefore intersected as a cylinder.
constexpr float k_flLargestCylinderPitch = 0.001f;
// This is 0.001 short of π/2. From here on the surface is so nearly level with the panel's plane
// that a ray is intersected with that plane.
constexpr float k_flSmallestRingPitch = 1.5697963f;

// Cylinder, Cone and Ring differ only in how Intersect treats them; the other methods use the same
// formulas for all three.
enum class EShape { Flat, Cylinder, Cone, Ring };

/// The endless surface that a panel lies on, in the panel's own space.
class CSurface {
public:
    explicit CSurface(const CurvedPanel& panel)
        : m_flAngle(k_flFullCircle * panel.flCurvature), m_flWidth(panel.flWidth),
          m_flHeight(panel.flHeight), m_flSin(std::sin(panel.flPitch)),
          m_flCos(std::cos(panel.flPitch)) {
        // A flat panel has no radius, and dividing by its angle of 0 would fail. The methods must
        // test for Flat before they use the radius or the angle.
        if (panel.flCurvature == 0)
            return;
        // A width of 1 and a curvature of 0.25 give an angle of 1.571 and a radius of 0.637. A
        // negative curvature makes both negative, which bends the panel the other way.
        m_flRadius = panel.flWidth / m_flAngle;
        m_eShape = std::abs(panel.flPitch) < k_flLargestCylinderPitch ? EShape::Cylinder
                   : std::abs(panel.flPitch) < k_flSmallestRingPitch  ? EShape::Cone
                                                                      : EShape::Ring;
    }

    HmdVector3_t GetPoint(const HmdVector2_t& vPanelPoint) const {
        const float flAcross = vPanelPoint.v[0] - 0.5f;
        const float y = (0.5f - vPanelPoint.v[1]) * m_flHeight;
        if (m_eShape == EShape::Flat)
            return {{flAcross * m_flWidth, y, 0}};

        // Tilted by the pitch, bent around the upright axis, and tilted back.
        const float flFromAxis = m_flRadius + y * m_flSin;
        const float flBentY = y * m_flCos;
        // With a positive radius the sides come forward, towards +z. In the middle column, where
        // flAcross is 0, the tilts cancel out and the point is (0, y, 0), as on a flat panel.
        const float flBentZ = m_flRadius - flFromAxis * std::cos(m_flAngle * flAcross);
        return {{flFromAxis * std::sin(m_flAngle * flAcross), flBentY * m_flCos - flBentZ * m_flSin,
                 flBentY * m_flSin + flBentZ * m_flCos}};
    }

    /// The inverse of GetPoint.
    HmdVector2_t GetPanelPoint(const HmdVector3_t& point) const {
        const auto [x, y, z] = point.v;
        if (m_eShape == EShape::Flat)
            return {{0.5f + x / m_flWidth, 0.5f - y / m_flHeight}};

        // With a negative radius both arguments of atan2 would be negated, which puts the panel's
        // middle at an angle of π. Multiplying by the sign brings it back to 0.
        const float flSide = std::copysign(1.0f, m_flRadius);
        const float flOutward = GetOutward(point);
        // Undoes the tilt. The first term yields height * cos², the second height * sin², and
        // together they give the height on the unbent panel.
        const float flUp = (y * m_flCos + z * m_flSin) * m_flCos +
                           (flSide * std::hypot(x, flOutward) - m_flRadius) * m_flSin;
        // The angle lies within ±π, so a curvature of 0.25 yields u from -1.5 to 2.5; values
        // outside 0..1 are on the surface beyond the panel.
        return {{0.5f + std::atan2(flSide * x, flSide * flOutward) / m_flAngle,
                 0.5f - flUp / m_flHeight}};
    }

    /// The directions of growing u and of falling v.
    std::array<HmdVector3_t, 2> GetAxes(const HmdVector3_t& point) const {
        if (m_eShape == EShape::Flat)
            return {{{{1, 0, 0}}, {{0, 1, 0}}}};

        const float flSide = std::copysign(1.0f, m_flRadius);
        const float flAngle = std::atan2(flSide * point.v[0], flSide * GetOutward(point));
        const float flSin = std::sin(flAngle);
        const float flCos = std::cos(flAngle);
        // These are the derivatives of GetPoint, scaled to unit length. They are at right angles
        // to each other, and at angle 0 they are plain x and y.
        return {{{{flCos, -flSin * m_flSin, flSin * m_flCos}},
                 {{flSin * m_flSin, m_flCos * m_flCos + flCos * m_flSin * m_flSin,
                   m_flSin * m_flCos * (1 - flCos)}}}};
    }

    /// How far along the ray it meets the surface; not above 0 when it does not.
    float Intersect(const HmdVector3_t& origin, const HmdVector3_t& direction) const {
        switch (m_eShape) {
        case EShape::Cylinder:
            return IntersectCylinder(origin, direction);
        case EShape::Cone:
            return IntersectCone(origin, direction);
        default:
            // Flat and Ring both lie in the plane z = 0. A ray parallel to it gives 0, which
            // counts as a miss.
            return direction.v[2] != 0 ? -origin.v[2] / direction.v[2] : 0;
        }
    }

private:
    /// The point's distance from the axis of the bend, measured towards the panel's middle.
    float GetOutward(const HmdVector3_t& point) const {
        // This is the radius at the panel's middle and 0 on the axis; beyond the axis its sign
        // flips.
        return m_flRadius + point.v[1] * m_flSin - point.v[2] * m_flCos;
    }

    /// Both roots of a t² + b t + c, without cancellation; zeros when there are not two.
    static std::array<double, 2> SolveQuadratic(double a, double b, double c) {
        const double flDiscriminant = b * b - 4 * a * c;
        // Written so that NaN also ends here. A ray that only grazes the surface has a
        // discriminant of 0 and counts as a miss.
        if (!(flDiscriminant > 0))
            return {};
        // Adds two numbers of the same sign, so no digits are lost. For t² - 5t + 6, q is 3 and
        // the roots are 3 and 2. The first root is the one of larger magnitude, which
        // IntersectCone relies on. If a is 0 the first is infinite and the second solves b t + c =
        // 0.
        const double q = -(b + std::copysign(std::sqrt(flDiscriminant), b)) / 2;
        return {q / a, c / q};
    }

    float IntersectCylinder(const HmdVector3_t& origin, const HmdVector3_t& direction) const {
        // Seen from above, the cylinder is a circle around (0, radius) in x and z, so the heights
        // are dropped.
        const HmdVector3d_t from{{origin.v[0], 0, double{origin.v[2]} - m_flRadius}};
        const HmdVector3d_t along{{direction.v[0], 0, direction.v[2]}};
        // Takes the crossing where the ray leaves the circle. With a radius of 1, a ray from z = 3
        // along -z has the roots 1 and 3; 3 is the one at z = 0, the panel's middle.
        return static_cast<float>(std::ranges::max(
            SolveQuadratic(Vector_LengthSquared(along), 2 * Vector_Dot(along, from),
                           Vector_LengthSquared(from) - double{m_flRadius} * m_flRadius)));
    }

    float IntersectCone(const HmdVector3_t& origin, const HmdVector3_t& direction) const {
        // How far the apex lies below the panel's middle, along y: 2 for a radius of 1 and a pitch
        // of 30 degrees. It is negative when the apex is above.
        const double flApexBelow = double{m_flRadius} / m_flSin;
        // Points from the apex towards the panel. It is normalised again in double because Form
        // takes its y as the cosine of the cone's half angle, which holds only at unit length.
        const HmdVector3d_t axis = Vector_Normalize(HmdVector3d_t{{0, m_flCos, m_flSin}}) *
                                   std::copysign(1.0, flApexBelow);
        const HmdVector3d_t from = Vector_ToDouble(origin) + HmdVector3d_t{{0, flApexBelow, 0}};
        const HmdVector3d_t along = Vector_ToDouble(direction);
        // Form(p, p) is 0 when p, seen from the apex, makes the cone's half angle with the axis.
        // Being linear in both arguments, it gives the coefficients of the quadratic directly.
        const auto Form = [&](const HmdVector3d_t& a, const HmdVector3d_t& b) {
            return Vector_Dot(a, axis) * Vector_Dot(b, axis) -
                   Vector_Dot(a, b) * axis.v[1] * axis.v[1];
        };

        // The equation also holds on the cone's mirror image beyond its apex.
        for (const double flRoot :
             SolveQuadratic(Form(along, along), 2 * Form(from, along), Form(from, from))) {
            // When both roots qualify, the farther one wins, since SolveQuadratic lists it first.
            if (flRoot > 0 && Vector_Dot(from + along * flRoot, axis) > 0)
                return static_cast<float>(flRoot);
        }
        return 0;
    }

    EShape m_eShape = EShape::Flat;
    float m_flAngle; ///< That the width covers.
    float m_flRadius = 0;
    float m_flWidth;
    float m_flHeight;
    float m_flSin; ///< Of the pitch.
    float m_flCos;
};

/// The pose that puts that point of the panel where its pose is now.
HmdMatrix34_t GetAnchoredPose(const CurvedPanel& panel, const HmdVector2_t& vPoint) {
    // The whole frame is matched, not just the position, so a bent panel faces along the pose at
    // the anchor. For a flat panel 2 wide, held at its left edge, the middle moves 1 to the right.
    return panel.pose * Matrix34_InvertWithScale(CurvedPanel_LocalFrameAt(panel, vPoint));
}

// The panel is a copy, so the curvature and pose set here do not reach the caller.
float GetCurvatureAround(CurvedPanel panel, const HmdMatrix34_t& origin) {
    panel.flCurvature = 1;
    // The pose is still that of the anchor. With a pitch, the distance is taken from the middle of
    // the panel's height instead.
    if (panel.flPitch != 0)
        panel.pose = GetAnchoredPose(panel, {{0.5f, panel.vAnchor.v[1]}});
    const HmdVector3_t offset = Matrix34_TransformPoint(Matrix34_InvertWithScale(origin),
                                                        Matrix34_GetTranslation(panel.pose));
    // Only the horizontal distance in the origin's space counts. A panel 1 wide at a distance of 2
    // has a circumference of 12.57 and a curvature of 0.08. Taking at least the width caps the
    // curvature at 1, a full circle, when the origin is very near.
    const float flCircumference = k_flFullCircle * std::hypot(offset.v[0], offset.v[2]);
    return panel.flWidth / std::max(flCircumference, panel.flWidth);
}

} // namespace

CurvedPanel CurvedPanel_Init(const CurvedPanelSettings_t& settings) {
    const VRTextureBounds_t& bounds = settings.bounds;
    // The bounds may be flipped, hence the absolute value. Equal v bounds would divide by 0, so
    // they leave the aspect as it is.
    const float flBoundsAspect =
        bounds.vMax == bounds.vMin
            ? 1
            : std::abs((bounds.uMax - bounds.uMin) / (bounds.vMax - bounds.vMin));
    const float flAspect = settings.vTextureSize.v[0] / settings.vTextureSize.v[1] *
                           flBoundsAspect * settings.flAspectFactor;

    // Turns the anchor into (u, v): (-1, 1) becomes (0, 0), and (0, 0) becomes (0.5, 0.5).
    CurvedPanel panel{settings.pose,
                      settings.flWidth,
                      settings.flHeight,
                      settings.flCurvature,
                      settings.flPitch,
                      bounds,
                      {{(1 + settings.vAnchor.v[0]) / 2, (1 - settings.vAnchor.v[1]) / 2}}};
    // A 1920 x 1080 texture with full bounds and a width of 1 gets a height of 0.5625. If both
    // sizes are given they are kept, and the texture's shape plays no part.
    if (panel.flWidth == 0)
        panel.flWidth = flAspect * panel.flHeight;
    else if (panel.flHeight == 0)
        panel.flHeight = panel.flWidth / flAspect;

    // Must follow the sizing, as it needs the width, and precede the anchoring, as the frame at
    // the anchor depends on the curvature.
    if (settings.curvatureOrigin)
        panel.flCurvature = GetCurvatureAround(panel, *settings.curvatureOrigin);
    // For a centred anchor the frame is the identity, bent or not, so there is nothing to move.
    if (settings.vAnchor != HmdVector2_t{})
        panel.pose = GetAnchoredPose(panel, panel.vAnchor);
    return panel;
}

HmdMatrix34_t CurvedPanel_LocalFrameAt(const CurvedPanel& panel, const HmdVector2_t& vPoint) {
    const CSurface surface(panel);
    const HmdVector3_t point = surface.GetPoint(vPoint);
    const auto [right, up] = surface.GetAxes(point);
    // Right and up are perpendicular unit vectors, so their cross product is a unit normal; in the
    // panel's middle it is +z.
    return Matrix34_FromColumns(right, up, Vector_Cross(right, up), point);
}

HmdMatrix34_t CurvedPanel_WorldFrameAt(const CurvedPanel& panel, const HmdVector2_t& vPoint) {
    return panel.pose * CurvedPanel_LocalFrameAt(panel, vPoint);
}

std::optional<PanelIntersection_t>
SharedOverlay_ComputeIntersection(const CurvedPanel& panel, const HmdVector3_t& origin,
                                  const HmdVector3_t& direction) {
    // The rows of the inverse, times the determinant. The pose may be sheared.
    const auto Axis = [&](int nColumn) { return Matrix34_GetColumn(panel.pose, nColumn); };
    const std::array rows{Vector_Cross(Axis(1), Axis(2)), Vector_Cross(Axis(2), Axis(0)),
                          Vector_Cross(Axis(0), Axis(1))};
    const float flDeterminant = Vector_Dot(rows[0], Axis(0));
    // A flattened pose has no inverse, and NaN fails the test too. The determinant shrinks with
    // the cube of the scale, so a uniform scale below about 0.005 also ends here.
    if (!(std::abs(flDeterminant) > FLT_EPSILON))
        return std::nullopt;
    const auto ToPanel = [&](const HmdVector3_t& a) {
        return HmdVector3_t{
                   {Vector_Dot(rows[0], a), Vector_Dot(rows[1], a), Vector_Dot(rows[2], a)}} /
               flDeterminant;
    };
    const HmdVector3_t from = ToPanel(origin - Matrix34_GetTranslation(panel.pose));
    // The direction is not normalised, so a distance along this ray is the same number as along
    // the caller's.
    const HmdVector3_t along = ToPanel(direction);

    const CSurface surface(panel);
    const float flDistance = surface.Intersect(from, along);
    if (!(flDistance > 0) || !std::isfinite(flDistance))
        return std::nullopt;

    const HmdVector3_t point = from + along * flDistance;
    const auto [u, v] = surface.GetPanelPoint(point).v;
    const auto [right, up] = surface.GetAxes(point);
    // Whether the hit is inside is decided on the panel's own u and v, before the bounds apply.
    // The lerp does not clamp: u = 1.5 with bounds 0 to 0.5 gives 0.75.
    return PanelIntersection_t{u >= 0 && u <= 1 && v >= 0 && v <= 1,
                               flDistance,
                               {{std::lerp(panel.bounds.uMin, panel.bounds.uMax, u),
                                 std::lerp(panel.bounds.vMin, panel.bounds.vMax, v)}},
                               right,
                               up};
}
