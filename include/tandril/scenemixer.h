#pragma once

#include "tandril/errors.h"
#include "tandril/frametiming.h"
#include "tandril/textures.h"

#include <cstdint>

namespace vr {

enum ESceneMixerTimingMode : int32_t {
    SceneMixerTimingMode_Implicit = 0,
    /// The application calls `SubmitExplicitTimingData` just before each frame's first GPU work.
    SceneMixerTimingMode_Explicit = 1,
    /// It calls `PostPresentHandoff` itself too, so `WaitGetPoses` never uses its device.
    SceneMixerTimingMode_ExplicitWithHandoff = 2,
};

/// How a stage model is shaded.
struct StageRenderSettings_t {
    HmdColor_t primaryColor = {1, 1, 1, 1};
    HmdColor_t secondaryColor = {1, 1, 1, 1}; ///< Blended in between the two radii.
    float flInnerRadius = 0;
    float flOuterRadius = 0;
    float flFresnelStrength = 0;
    bool bBackfaceCulling = false;
    bool bGreyscale = false;
    bool bWireframe = false;
};
static_assert(sizeof(StageRenderSettings_t) == 48);

/// Keeps a texture shared with OpenGL.
using GLSharedTextureHandle_t = void*;

/// The compositor as a scene application sees it: `WaitGetPoses`, render, `Submit` each eye.
class ISceneMixer {
public:
    /// The space of the poses that this interface hands out.
    virtual void SelectPoseSpace(ETrackingUniverseOrigin eOrigin) = 0;
    virtual ETrackingUniverseOrigin GetPoseSpace() = 0;

    /// Blocks until the next frame should start. Render poses are predicted for that frame, game
    /// poses for the one after it. Either array may be null.
    virtual ESceneMixerError WaitGetPoses(TrackedDevicePose_t* pRenderPoses, uint32_t unRenderCount,
                                          TrackedDevicePose_t* pGamePoses,
                                          uint32_t unGameCount) = 0;
    /// What `WaitGetPoses` gave last.
    virtual ESceneMixerError CopyLatestPoses(TrackedDevicePose_t* pRenderPoses,
                                             uint32_t unRenderCount,
                                             TrackedDevicePose_t* pGamePoses,
                                             uint32_t unGameCount) = 0;
    virtual ESceneMixerError CopyLatestDevicePose(TrackedDeviceIndex_t unDevice,
                                                  TrackedDevicePose_t* pRenderPose,
                                                  TrackedDevicePose_t* pGamePose) = 0;

    /// `Submit` by layer index. `pbHalfFrame` tells whether exactly one eye has been submitted.
    virtual ESceneMixerError SubmitLayerTexture(void* pCallerToken, bool* pbHalfFrame,
                                                uint32_t unLayer, const Texture_t* pTexture,
                                                const VRTextureBounds_t* pBounds = nullptr,
                                                EVRSubmitFlags eFlags = Submit_Default) = 0;
    virtual ESceneMixerError Submit(EVREye eEye, const Texture_t* pTexture,
                                    const VRTextureBounds_t* pBounds = nullptr,
                                    EVRSubmitFlags eFlags = Submit_Default) = 0;
    virtual ESceneMixerError SubmitArraySlice(EVREye eEye, const Texture_t* pTexture,
                                              uint32_t unArrayIndex,
                                              const VRTextureBounds_t* pBounds = nullptr,
                                              EVRSubmitFlags eFlags = Submit_Default) = 0;
    virtual void RequestClearFrameBuffer() = 0;
    /// Lets the compositor start on the frame before the next `WaitGetPoses`.
    virtual void PostPresentHandoff() = 0;

    virtual bool CopyFrameTimingRecord(FrameTiming_t* pTiming, uint32_t unFramesAgo = 0) = 0;
    /// Oldest first; the first record's size holds for all. Returns how many were filled.
    virtual uint32_t CopyFrameTimingRecords(FrameTiming_t* pTimings, uint32_t unCount) = 0;
    /// In seconds.
    virtual float GetTimeLeftInFrame() = 0;
    virtual void CopyCumulativeStats(CumulativeStats_t* pStats, uint32_t unStatsSize) = 0;

    virtual void StartColorFade(float flSeconds, float flRed, float flGreen, float flBlue,
                                float flAlpha, bool bBackground = false) = 0;
    virtual HmdColor_t GetFadeColor(bool bBackground = false) = 0;
    virtual void StartGridFade(float flSeconds, bool bFadeIn) = 0;
    virtual float GetGridAlpha() = 0;
    /// What is shown while the application submits no frames; at most six textures.
    virtual ESceneMixerError SetSkyboxOverride(const Texture_t* pTextures, uint32_t unCount) = 0;
    virtual void ClearSkyboxOverride() = 0;

    virtual void RequestBringToFront() = 0;
    virtual void RequestGoToBack() = 0;
    /// Retired: only logs.
    virtual void CompositorQuit() = 0;
    virtual bool IsOutputExclusive() = 0;
    virtual uint32_t GetSceneFocusProcessId() = 0;
    virtual uint32_t GetLastFrameProcessId() = 0;
    /// Whether this process has the scene focus or could take it.
    virtual bool MayRenderScene() = 0;

    // Retired: these do nothing, and the window never counts as shown.
    virtual void ShowMirrorWindow() = 0;
    virtual void HideMirrorWindow() = 0;
    virtual bool IsMirrorWindowShown() = 0;

    virtual void RequestDumpImages() = 0;
    virtual bool IsDashboardVisible() = 0;
    /// Holds this process to half the display's rate.
    virtual void SetPresentOverride(bool bEnable) = 0;
    virtual void ForceReconnect() = 0;
    virtual void SetRenderingSuspended(bool bSuspend) = 0;

    /// The composed image of an eye, before distortion.
    virtual ESceneMixerError OpenMirrorTextureD3D11(EVREye eEye, void* pDevice,
                                                    void** ppShaderResourceView) = 0;
    virtual void ReleaseMirrorTextureD3D11(void* pShaderResourceView) = 0;
    virtual ESceneMixerError OpenMirrorTextureGL(EVREye eEye, uint32_t* punTextureId,
                                                 GLSharedTextureHandle_t* phShared) = 0;
    virtual bool ReleaseMirrorTextureGL(uint32_t unTextureId, GLSharedTextureHandle_t hShared) = 0;
    /// OpenGL may use a shared texture only while it is locked.
    virtual void LockGLSharedTexture(GLSharedTextureHandle_t hShared) = 0;
    virtual void UnlockGLSharedTexture(GLSharedTextureHandle_t hShared) = 0;

    /// The names are separated by blanks.
    virtual uint32_t GetVulkanInstanceExtensionsRequired(char* pchBuffer,
                                                         uint32_t unBufferSize) = 0;
    virtual uint32_t GetVulkanDeviceExtensionsRequired(VkPhysicalDevice_T* pPhysicalDevice,
                                                       char* pchBuffer, uint32_t unBufferSize) = 0;
    virtual void SelectTimingMode(ESceneMixerTimingMode eMode) = 0;
    virtual ESceneMixerError SubmitExplicitTimingData() = 0;

    virtual bool IsMotionSmoothingEnabled() = 0;
    virtual bool IsMotionSmoothingSupported() = 0;
    virtual bool IsSceneFocusActive() = 0;

    /// A model to stand in while the application submits no frames.
    virtual ESceneMixerError SetStageOverride(const char* pchModelPath,
                                              const HmdMatrix34_t* pTransform = nullptr,
                                              const StageRenderSettings_t* pSettings = nullptr,
                                              uint32_t unSettingsSize = 0) = 0;
    virtual void ClearStageOverride() = 0;
    virtual bool GetGpuSpeedResults(GpuSpeedResults_t* pResults, uint32_t unResultsSize) = 0;

    /// The vsyncs that the latest poses were predicted for.
    virtual ESceneMixerError TakePoseVsyncIds(uint32_t* punRenderVsyncId,
                                              uint32_t* punGameVsyncId) = 0;
    virtual ESceneMixerError PredictPosesForVsync(uint32_t unVsyncId, TrackedDevicePose_t* pPoses,
                                                  uint32_t unCount) = 0;
    virtual void RequestDumpImagesAll() = 0;

protected:
    ~ISceneMixer() = default;
};

inline constexpr char ISceneMixer_Version[] = "ISceneMixer_029";

/// A plain function that is registered in place of an interface, and picks who ends each frame.
using HmdDistortPresentHook_t = void (*)(uint32_t unCode);
inline constexpr char IVRHmdDistortPresent_Version[] = "IVRHmdDistortPresent_001";

} // namespace vr
