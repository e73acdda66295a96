#pragma once

#include "tandril/textures.h"
#include "vrcommon/math/matrix44.h"

#include <array>
#include <optional>

/// One eye of the scene application's newest frame, as the shared state has it. The passes check
/// what they use. Without textures it is empty.
struct SceneLayer_t {
    vr::SharedTextureSet_t textures{};
    vr::EColorSpace eColorSpace = vr::ColorSpace_Auto;
    vr::VRTextureBounds_t bounds = vr::k_fullTextureBounds;
    vr::HmdMatrix44_t matProjection = k_identityMatrix44;
    vr::EVRSubmitFlags eSubmitFlags = vr::Submit_Default;
    double flPredictedDisplayTime = 0;
    vr::SharedTextureHandle_t ulTextureIndexBuffer = 0;
    // For a frame without such a buffer, what it would say.
    uint32_t unFrameId = 0;
    uint32_t unTargetVsyncId = 0;
    uint32_t unPredictedVsyncId = 0;

    /// The one that holds the frame; 0 for none.
    vr::SharedTextureHandle_t GetColorTexture() const {
        return textures.unIndex < textures.k_unTextureCount ? textures.rulColor[textures.unIndex]
                                                            : 0;
    }
    bool HasTexture() const { return GetColorTexture() != 0; }
};

/// What the distortion pass makes of one eye.
struct DistortParams_t {
    SceneLayer_t layer;
    /// The application's GPU may still be working on the layer. The texture index block then says,
    /// when the pass runs, which of the textures is the newest finished one.
    bool bAsynchronous = false;
    bool bStale = false;  ///< No frame was submitted since the last cycle.
    bool bRepeat = false; ///< A further present of a frame that was shown already.
    bool bNoDistortion = false;

    bool bMuraCorrection = true;
    bool bGhostCorrection = true;
    float flGhostCorrectionAmount = 1;
    float flBlackClamp = 0; ///< The least value sent to a ghost-corrected panel.
    float flBrightness = 1;
    std::array<bool, 3> channelsEnabled{true, true, true};

    bool bMotionSmoothing = false;
    uint32_t unMotionVectorDebugMode = 0;
    /// The first GPU maker's engine: its video encoder in place of optical flow, or the optical
    /// flow's quality, 0 to 2.
    bool bOpticalFlowDisabled = true;
    uint32_t unOpticalFlowQuality = 1;
    /// Seconds since start by which the frame is to be composed, and between two vsyncs.
    double flCompositionDeadline = 0;
    float flFramePeriod = 0;
    /// The counter of the vsync that is to show the frame, where the frame cycle knows it.
    std::optional<uint32_t> unTargetVsync;
};
