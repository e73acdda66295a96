#pragma once

// The constant blocks of the passes. Matrices are stored column by column, as shaders take them.

#include "tandril/textures.h"
#include "vrcommon/math/matrix44.h"

#include <array>

/// How a vertex of the warp mesh finds its place in the scene's image.
enum class ESceneMapping : uint32_t {
    Reprojected, ///< From the latched pose to the one that the scene was rendered with.
    Fixed,       ///< As if the head had not moved.
    Panel,       ///< The application has applied the lens distortion itself.
};

enum EDistortFlag : uint32_t {
    DistortFlag_OnlyCurrentEntry = 1 << 0, ///< Draw nothing unless the index block names the entry.
    DistortFlag_SceneIsGamma = 1 << 1,
    /// Onto the panel, where a picture that is shown again takes the place of the draw.
    DistortFlag_OnPanel = 1 << 2,
};

struct DistortConstants_t {
    vr::HmdMatrix44_t matTrackingFromStanding = k_identityMatrix44;
    vr::HmdVector4_t vSourceRect{{1, 1, 0, 0}}; ///< Scale and offset of the mesh's image points.
    vr::HmdVector2_t vHalfTexel{};              ///< Of the scene's texture.
    vr::HmdVector2_t vAlphaRamp{{0, 1}}; ///< A flat view's alpha: slope over x, and at x = 0.
    uint32_t unPadding = 0;
    uint32_t unEntry = 0; ///< Of the texture index block.
    ESceneMapping eSceneMapping = ESceneMapping::Reprojected;
    uint32_t unFlags = 0;        ///< EDistortFlag.
    vr::HmdColor_t sceneCover{}; ///< Premultiplied, as is the next.
    vr::HmdColor_t viewCover{};
    vr::HmdVector3_t vChannelGains{};
    float flBrightness = 1;
    vr::HmdVector4_t vMura{};       ///< Offset, scale, and the size of a pixel of the panel.
    vr::HmdVector4_t vGhost{};      ///< Offset, scale, prescale and black clamp.
    vr::HmdVector4_t vGhostTable{}; ///< Scale and offset from values to the table's texels.
    vr::HmdColor_t emptyColor{};    ///< What the panel gets where there is nothing but the covers.
    std::array<float, 12> reserved{};
};
static_assert(offsetof(DistortConstants_t, flBrightness) == 156);
static_assert(sizeof(DistortConstants_t) == 272);

/// An eye's projections for the planes at 0.1 and 1000 metres. The system's is the one that
/// applications get; the compositor's is the display's own.
struct EyeProjections_t {
    vr::HmdMatrix44_t matSystemProjectionT = k_identityMatrix44;
    vr::HmdMatrix44_t matCompositorProjectionT = k_identityMatrix44;
    vr::HmdMatrix44_t matCompositorProjectionInvT = k_identityMatrix44;
    vr::HmdMatrix44_t matSystemProjectionInvT = k_identityMatrix44;
};

/// Rewritten from the newest head pose just before the GPU gets the frame. Clients read a copy.
struct LatchedEyeConstants {
    vr::HmdMatrix44_t matStartPose;  ///< From the lens to standing space as the scan-out starts,
    vr::HmdMatrix44_t matEndPose;    ///< and as it ends.
    vr::HmdMatrix44_t matRenderView; ///< That of the system layer.
    vr::HmdMatrix44_t matSystemProjection;
    vr::HmdMatrix44_t matInverseCompositorProjection;
    vr::HmdMatrix44_t matInverseSystemProjection;
    /// 1 when the eye's part of the panel holds its picture already, a copy of the last one that
    /// was drawn with this pose: the draws on the panel then draw nothing.
    uint32_t unKeptPicture;
    uint32_t unTargetVsync;
    float flReprojectionDepth; ///< In the projection's 0 to 1.
    float flParallax;          ///< 1 to follow the head's position at that depth, 0 to only turn.
};
static_assert(sizeof(LatchedEyeConstants) == 400);

/// Of the passes that draw meshes.
struct WVPConstants_t {
    vr::HmdMatrix44_t matWorld = k_identityMatrix44;
    vr::HmdMatrix44_t matView = k_identityMatrix44;
    vr::HmdMatrix44_t matProjection = k_identityMatrix44;
    vr::HmdMatrix44_t matSecondView = k_identityMatrix44;
    vr::HmdMatrix44_t matSecondProjection = k_identityMatrix44;
    vr::HmdMatrix44_t matLeftToRight{}; ///< From the left eye's space to the right one's.
    vr::HmdColor_t color{1, 1, 1, 1};   ///< Linear and premultiplied.
    uint32_t bScreenWarp = false;       ///< Vertices go through the inverse distortion.
    uint32_t bEncodeSrgb = false;       ///< For a target that does not encode by itself.
    std::array<uint32_t, 2> padding{};
    vr::VRTextureBounds_t textureBounds = vr::k_fullTextureBounds;
    vr::HmdVector4_t vHeadPosition{{0, 0, 0, 1}};
    vr::HmdVector4_t vEyePosition{{0, 0, 0, 1}};
    /// Scale and offset from clip space to the inverse distortion's texture.
    vr::HmdVector4_t vInverseDistortTransform{{1, 1, 0, 0}};
    vr::HmdVector4_t vLeftViewport{};
    vr::HmdVector2_t vDepthRange{};
    int32_t nDebugMipLevel = -1;
    std::array<float, 9> reserved{};
};
static_assert(offsetof(WVPConstants_t, vInverseDistortTransform) == 464);
static_assert(offsetof(WVPConstants_t, nDebugMipLevel) == 504 && sizeof(WVPConstants_t) == 544);
