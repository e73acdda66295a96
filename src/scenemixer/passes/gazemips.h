#pragma once

#include "scenemixer/passes/renderframestate.h"
#include "vrcommon/math/curvedpanel.h"

#include <array>
#include <optional>

// How many mip levels an overlay needs where the user looks at it. Everything is in standing
// space; the texture's level is worked out from how a small triangle of rays around the gaze
// lands on the screen.

/// The most levels an overlay's texture is given, the top one included.
inline constexpr uint32_t k_unMaxOverlayMipLevels = 3;

/// One eye's rays.
struct GazeRays_t {
    vr::HmdMatrix44_t matClipFromStanding = k_identityMatrix44;
    vr::HmdVector3_t vEyePosition{};
    /// 0 is the gaze itself; 1 to 3 an equilateral triangle of radius 0.01 around it, not
    /// normalised.
    std::array<vr::HmdVector3_t, 4> directions{};
};

/// How one eye sees an overlay: its panel in standing space, and the texels that the panel's
/// bounds cover.
struct GazeMipTarget_t {
    CurvedPanel panel;
    float flTexelsWide = 0;
    float flTexelsHigh = 0;
};

/// Where the eye looks: at the frame's gaze point, or straight ahead of the head when bAhead.
GazeRays_t ComputeGazeRays(vr::EVREye eEye, const RenderFrameState& frame,
                           const vr::HmdMatrix44_t& matProjection, bool bAhead);

/// 1 when the gaze meets the overlay, or misses its surface altogether; falling to 0 as the gaze
/// is turned away from the overlay's edge.
float ComputeOverlayGazeWeight(const GazeRays_t& rays, const CurvedPanel& panel);

/// The level of detail that the eye samples the overlay at, around the gaze, and where each ray met
/// it. Nothing when the rays do not all meet the overlay's surface, or land on too small a patch of
/// screen.
struct GazeLod_t {
    float flLod;
    std::array<vr::HmdVector3_t, 4> hits; ///< In the order of the rays.
    bool bGazeInside;                     ///< The gaze itself met the overlay within its edges.
};
std::optional<GazeLod_t> ComputeGazeTextureLod(const GazeRays_t& rays,
                                               const GazeMipTarget_t& target,
                                               const vr::HmdVector2_t& vScreenSize);

/// log2 of the texel footprint of a pixel: of its minor axis when bAnisotropic, else its major
/// one. The gradients are those of u/w, v/w and 1/w along the screen's x and y.
float ComputeTextureLod(float flTexelsWide, float flTexelsHigh, const vr::HmdVector2_t& vUv,
                        float flW, const std::array<double, 6>& gradients, bool bAnisotropic);

/// The highest level that a texture of that size may get: at most 2, and none below 2 texels.
std::optional<uint32_t> GetMaxGazeMipLevel(uint32_t unWidth, uint32_t unHeight);

/// From the level that the gaze needs, how many levels to make; 1 means none.
uint32_t GetGazeMipCount(float flLevel);
