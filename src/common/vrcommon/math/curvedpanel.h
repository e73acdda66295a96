#pragma once

#include "tandril/textures.h"
#include "vrcommon/math/matrix34.h"

#include <optional>

/// A rectangle that may be bent into a section of a cylinder, a cone or a flat ring.
///
/// Its own space has x to the right, y up, z out of the front, and the origin in its middle. A
/// point on it is (u, v), from (0, 0) at the top left to (1, 1) at the bottom right.
struct CurvedPanel {
    vr::HmdMatrix34_t pose = k_identityMatrix34;
    float flWidth = 1; ///< Metres, before bending.
    float flHeight = 1;
    float flCurvature = 0; ///< The part of a full circle that the width covers.
    float flPitch = 0;     ///< Radians: 0 bends it around an upright axis, ±π/2 within its plane.
    vr::VRTextureBounds_t bounds = vr::k_fullTextureBounds;
    vr::HmdVector2_t vAnchor{}; ///< The (u, v) that was placed.
};
static_assert(sizeof(CurvedPanel) == 88);

struct CurvedPanelSettings_t {
    vr::HmdMatrix34_t pose = k_identityMatrix34; ///< Of the anchor.
    vr::HmdVector2_t vTextureSize{{1, 1}};
    float flCurvature = 0;
    float flPitch = 0;
    float flAspectFactor = 1;
    float flWidth = 1; ///< One of the two may be 0, and then follows from the texture's shape.
    float flHeight = 0;
    vr::HmdVector2_t vAnchor{}; ///< From (-1, 1) at the top left to (1, -1) at the bottom right.
    vr::VRTextureBounds_t bounds = vr::k_fullTextureBounds;
    /// When given, the panel bends around its upright axis, whatever flCurvature says.
    std::optional<vr::HmdMatrix34_t> curvatureOrigin;
};

CurvedPanel CurvedPanel_Init(const CurvedPanelSettings_t& settings);

/// The columns are the surface's right, up and normal directions there, and the point itself.
vr::HmdMatrix34_t CurvedPanel_LocalFrameAt(const CurvedPanel& panel,
                                           const vr::HmdVector2_t& vPoint);
vr::HmdMatrix34_t CurvedPanel_WorldFrameAt(const CurvedPanel& panel,
                                           const vr::HmdVector2_t& vPoint);

struct PanelIntersection_t {
    bool bInside;     ///< False on the surface's continuation beyond the panel's edges.
    float flDistance; ///< In lengths of the ray's direction.
    vr::HmdVector2_t vTextureCoordinates;
    vr::HmdVector3_t vRight; ///< Along the surface, in the panel's own space.
    vr::HmdVector3_t vUp;
};

/// Where a ray, in the space of the panel's pose, meets the surface in front of its origin.
std::optional<PanelIntersection_t>
SharedOverlay_ComputeIntersection(const CurvedPanel& panel, const vr::HmdVector3_t& origin,
                                  const vr::HmdVector3_t& direction);
