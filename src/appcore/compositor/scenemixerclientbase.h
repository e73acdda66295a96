#pragma once

#include "appcore/compositor/scenemixerservices.h"
#include "appcore/compositor/textures/scenemixersharedtextures.h"
#include "tandril/initerror.h"
#include "tandril/scenemixer.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/runningprocesscheck.h"

#include <atomic>
#include <optional>
#include <span>

/// The part of the compositor's interface that needs its shared blocks alone. By itself it is the
/// limited client, with which the compositor's own process reads that state: it has no services,
/// never gets the scene focus, and all else does nothing.
///
/// While a block is not open, reads give zero or false and writes are dropped.
class CSceneMixerClientBase : public vr::ISceneMixer {
public:
    using Poses = std::span<vr::TrackedDevicePose_t>;
    using EError = vr::ESceneMixerError;

    explicit CSceneMixerClientBase(const SceneMixerBlocks_t& blocks,
                                   std::optional<SceneMixerServices_t> services = std::nullopt)
        : m_blocks(blocks), m_services(services) {}
    virtual ~CSceneMixerClientBase() = default;

    vr::EVRInitError InitLimited();

    /// Whether this process's frames are the scene. The server's scene application takes the focus
    /// when it is free, and once from a predecessor that has left it behind.
    bool CaptureSceneFocus();
    /// Writes the pose space that the application chose into the block again, under its lock.
    void RestatePoseSpace(CompositorSharedState_t& state) const;

    CSceneMixerSharedTextures& GetSharedTextures() { return m_SharedTextures; }

    /// A caller's array, cut to the number of devices; empty for null.
    static Poses ToPoses(vr::TrackedDevicePose_t* pPoses, uint32_t unCount);
    /// As the compositor published them.
    static void CopyPoses(const CompositorSharedState_t& state, Poses render, Poses game);
    /// Shows published poses to the input system, and makes them the application's: in its scale.
    void AdjustPoses(Poses render, Poses game) const;

    void SelectPoseSpace(vr::ETrackingUniverseOrigin eOrigin) override;
    vr::ETrackingUniverseOrigin GetPoseSpace() override;
    EError CopyLatestPoses(vr::TrackedDevicePose_t* pRenderPoses, uint32_t unRenderCount,
                           vr::TrackedDevicePose_t* pGamePoses, uint32_t unGameCount) override;
    EError CopyLatestDevicePose(vr::TrackedDeviceIndex_t unDevice,
                                vr::TrackedDevicePose_t* pRenderPose,
                                vr::TrackedDevicePose_t* pGamePose) override;

    bool CopyFrameTimingRecord(vr::FrameTiming_t* pTiming, uint32_t unFramesAgo) override;
    uint32_t CopyFrameTimingRecords(vr::FrameTiming_t* pTimings, uint32_t unCount) override;
    void CopyCumulativeStats(vr::CumulativeStats_t* pStats, uint32_t unStatsSize) override;
    bool GetGpuSpeedResults(vr::GpuSpeedResults_t* pResults, uint32_t unResultsSize) override;

    void StartColorFade(float flSeconds, float flRed, float flGreen, float flBlue, float flAlpha,
                        bool bBackground) override;
    vr::HmdColor_t GetFadeColor(bool bBackground) override;
    void StartGridFade(float flSeconds, bool bFadeIn) override;
    float GetGridAlpha() override;
    EError SetSkyboxOverride(const vr::Texture_t* pTextures, uint32_t unCount) override;
    void ClearSkyboxOverride() override;

    bool IsOutputExclusive() override;
    uint32_t GetLastFrameProcessId() override;
    bool MayRenderScene() override;
    bool IsMotionSmoothingEnabled() override;
    bool IsMotionSmoothingSupported() override;
    bool IsSceneFocusActive() override;

    void ShowMirrorWindow() override {}
    void HideMirrorWindow() override {}
    bool IsMirrorWindowShown() override { return false; }

    // What takes a connection.
    EError WaitGetPoses(vr::TrackedDevicePose_t*, uint32_t, vr::TrackedDevicePose_t*,
                        uint32_t) override {
        return k_eLimited;
    }
    EError SubmitLayerTexture(void*, bool*, uint32_t, const vr::Texture_t*,
                              const vr::VRTextureBounds_t*, vr::EVRSubmitFlags) override {
        return k_eLimited;
    }
    EError Submit(vr::EVREye, const vr::Texture_t*, const vr::VRTextureBounds_t*,
                  vr::EVRSubmitFlags) override {
        return k_eLimited;
    }
    EError SubmitArraySlice(vr::EVREye, const vr::Texture_t*, uint32_t,
                            const vr::VRTextureBounds_t*, vr::EVRSubmitFlags) override {
        return k_eLimited;
    }
    void RequestClearFrameBuffer() override {}
    void PostPresentHandoff() override {}
    float GetTimeLeftInFrame() override { return 0; }
    void RequestBringToFront() override {}
    void RequestGoToBack() override {}
    void CompositorQuit() override {}
    uint32_t GetSceneFocusProcessId() override { return 0; }
    void RequestDumpImages() override {}
    void RequestDumpImagesAll() override {}
    bool IsDashboardVisible() override { return false; }
    void SetPresentOverride(bool) override {}
    void ForceReconnect() override {}
    void SetRenderingSuspended(bool) override {}
    EError OpenMirrorTextureD3D11(vr::EVREye, void*, void**) override { return k_eLimited; }
    void ReleaseMirrorTextureD3D11(void*) override {}
    EError OpenMirrorTextureGL(vr::EVREye, uint32_t*, vr::GLSharedTextureHandle_t*) override {
        return k_eLimited;
    }
    bool ReleaseMirrorTextureGL(uint32_t, vr::GLSharedTextureHandle_t) override { return false; }
    void LockGLSharedTexture(vr::GLSharedTextureHandle_t) override {}
    void UnlockGLSharedTexture(vr::GLSharedTextureHandle_t) override {}
    uint32_t GetVulkanInstanceExtensionsRequired(char*, uint32_t) override { return 0; }
    uint32_t GetVulkanDeviceExtensionsRequired(VkPhysicalDevice_T*, char*, uint32_t) override {
        return 0;
    }
    void SelectTimingMode(vr::ESceneMixerTimingMode) override {}
    EError SubmitExplicitTimingData() override { return k_eLimited; }
    EError SetStageOverride(const char*, const vr::HmdMatrix34_t*, const vr::StageRenderSettings_t*,
                            uint32_t) override {
        return k_eLimited;
    }
    void ClearStageOverride() override {}
    EError TakePoseVsyncIds(uint32_t*, uint32_t*) override { return k_eLimited; }
    EError PredictPosesForVsync(uint32_t, vr::TrackedDevicePose_t*, uint32_t) override {
        return k_eLimited;
    }

protected:
    /// One field of the compositor's block, read under its lock.
    template <class T>
    T ReadState(T CompositorSharedState_t::*pField) const {
        const auto pState = m_blocks.compositor.Lock();
        return pState ? (*pState).*pField : T{};
    }

    const SceneMixerBlocks_t m_blocks;
    const std::optional<SceneMixerServices_t> m_services;
    CSceneMixerSharedTextures m_SharedTextures;
    std::atomic<bool> m_bFocusNeverCaptured = true;
    /// The compositor at the other end of this process's pipe, 0 while it has none. A compositor
    /// started after that one has gone takes back at once any focus that no client of its holds.
    std::atomic<uint32_t> m_unJoinedCompositorId = 0;
    /// The pose space that this application chose, if any, which it writes again with each frame:
    /// another process may have written over the block's.
    std::atomic<std::optional<vr::ETrackingUniverseOrigin>> m_chosenPoseSpace;
    CRunningProcessCheck m_focusCheck;

private:
    static constexpr EError k_eLimited = vr::SceneMixerError_RequestFailed;
};

/// What an application is told of a texture that was to be shared.
vr::ESceneMixerError ToSceneMixerError(EPrepareResult eResult, const SharedHandleRecord& record);

/// The colour texture that the record's index names; 0 for none.
vr::SharedTextureHandle_t GetTextureInUse(const SharedHandleRecord& record);
