#pragma once

#include "appcore/compositor/mirrortextures.h"
#include "appcore/compositor/sceneframes.h"
#include "appcore/system/systempeers.h"
#include "vrcommon/ipcresources/ipcresourcemanager.h"

#include <mutex>

/// The compositor as every process but its own has it: a connection, the frames of a scene
/// application, and requests. Connect and Disconnect may not overlap a frame operation.
///
/// A compositor that goes is replaced as the first one came: the process joins the one that runs,
/// or starts one, at most once in the start hold-off. A scene application rejoins as it waits for
/// a frame, on the thread of its frames; any other process as it drains its events.
class CSceneMixerClient final : public CSceneMixerClientBase, public ICompositorPeer {
public:
    CSceneMixerClient(const SceneMixerBlocks_t& blocks, const SceneMixerServices_t& services);

    /// Starts the compositor if need be. With pDriverDirect, the headset's driver makes the eyes'
    /// shared textures.
    vr::EVRInitError Connect(vr::IVRDriverDirectInternal* pDriverDirect);
    void Disconnect();
    /// Disconnects, and forgets what the application has chosen.
    void Shutdown();
    bool IsConnected() const { return m_connection.IsOpen(); }

    void OnEventsDrained() override;

    // For the library's other clients.
    CCompositorConnection& GetConnection() { return m_connection; }
    CSceneFrames& GetFrames() { return m_frames; }
    vr::IVRIPCResourceManagerClient& GetResourceManager() { return m_resourceManager; }

    // Frames.
    EError WaitGetPoses(vr::TrackedDevicePose_t* pRenderPoses, uint32_t unRenderCount,
                        vr::TrackedDevicePose_t* pGamePoses, uint32_t unGameCount) override {
        RejoinIfLost();
        return m_frames.WaitGetPoses(ToPoses(pRenderPoses, unRenderCount),
                                     ToPoses(pGamePoses, unGameCount));
    }
    EError SubmitLayerTexture(void* pCallerToken, bool* pbHalfFrame, uint32_t unLayer,
                              const vr::Texture_t* pTexture, const vr::VRTextureBounds_t* pBounds,
                              vr::EVRSubmitFlags eFlags) override;
    EError Submit(vr::EVREye eEye, const vr::Texture_t* pTexture,
                  const vr::VRTextureBounds_t* pBounds, vr::EVRSubmitFlags eFlags) override {
        return m_frames.Submit({eEye, pTexture, std::nullopt, pBounds, eFlags});
    }
    EError SubmitArraySlice(vr::EVREye eEye, const vr::Texture_t* pTexture, uint32_t unArrayIndex,
                            const vr::VRTextureBounds_t* pBounds,
                            vr::EVRSubmitFlags eFlags) override {
        return m_frames.Submit({eEye, pTexture, unArrayIndex, pBounds, eFlags});
    }
    void PostPresentHandoff() override { m_frames.PostPresentHandoff(); }
    float GetTimeLeftInFrame() override { return m_frames.GetTimeLeftInFrame(); }
    void SetRenderingSuspended(bool bSuspend) override { m_frames.SetRenderingSuspended(bSuspend); }
    void SelectTimingMode(vr::ESceneMixerTimingMode eMode) override {
        m_frames.SelectTimingMode(eMode);
    }
    EError SubmitExplicitTimingData() override { return m_frames.SubmitExplicitTimingData(); }
    EError TakePoseVsyncIds(uint32_t* punRenderVsyncId, uint32_t* punGameVsyncId) override {
        m_frames.TakePoseVsyncIds(punRenderVsyncId, punGameVsyncId);
        return vr::SceneMixerError_None;
    }
    EError PredictPosesForVsync(uint32_t unVsyncId, vr::TrackedDevicePose_t* pPoses,
                                uint32_t unCount) override {
        return m_frames.PredictPosesForVsync(unVsyncId, pPoses, unCount);
    }

    // Requests and state.
    void RequestClearFrameBuffer() override;
    void RequestBringToFront() override;
    void RequestGoToBack() override;
    void RequestDumpImages() override;
    void RequestDumpImagesAll() override;
    void CompositorQuit() override;
    void ForceReconnect() override;
    uint32_t GetSceneFocusProcessId() override;
    bool MayRenderScene() override;
    bool IsDashboardVisible() override;
    void SetPresentOverride(bool bEnable) override;
    EError SetStageOverride(const char* pchModelPath, const vr::HmdMatrix34_t* pTransform,
                            const vr::StageRenderSettings_t* pSettings,
                            uint32_t unSettingsSize) override;
    void ClearStageOverride() override;

    // Textures.
    EError OpenMirrorTextureD3D11(vr::EVREye eEye, void* pDevice, void** ppView) override {
        return m_mirrorTextures.OpenView(eEye, pDevice, ppView);
    }
    void ReleaseMirrorTextureD3D11(void* pView) override { m_mirrorTextures.ReleaseView(pView); }
    EError OpenMirrorTextureGL(vr::EVREye eEye, uint32_t* punTextureId,
                               vr::GLSharedTextureHandle_t* phShared) override {
        return m_mirrorTextures.OpenGL(eEye, punTextureId, phShared);
    }
    bool ReleaseMirrorTextureGL(uint32_t unTextureId,
                                vr::GLSharedTextureHandle_t hShared) override {
        return m_mirrorTextures.ReleaseGL(unTextureId, hShared);
    }
    void LockGLSharedTexture(vr::GLSharedTextureHandle_t hShared) override {
        m_SharedTextures.LockGLSharedTexture(hShared);
    }
    void UnlockGLSharedTexture(vr::GLSharedTextureHandle_t hShared) override {
        m_SharedTextures.UnlockGLSharedTexture(hShared);
    }
    uint32_t GetVulkanInstanceExtensionsRequired(char* pchBuffer, uint32_t unBufferSize) override {
        return m_SharedTextures.GetVulkanInstanceExtensionsRequired(pchBuffer, unBufferSize);
    }
    uint32_t GetVulkanDeviceExtensionsRequired(VkPhysicalDevice_T* pPhysicalDevice, char* pchBuffer,
                                               uint32_t unBufferSize) override {
        return m_SharedTextures.GetVulkanDeviceExtensionsRequired(pPhysicalDevice, pchBuffer,
                                                                  unBufferSize);
    }

private:
    /// Once the compositor has gone, tries to join the next one, at most every tenth of a second.
    void RejoinIfLost();
    void ForgetLostCompositor();
    void AcceptJoinedCompositor();

    CCompositorConnection m_connection;
    CVRIPCResourceManagerBase m_resourceManager{m_connection.GetPipe()};
    CSceneFrames m_frames;
    CMirrorTextures m_mirrorTextures{m_blocks.compositor, m_SharedTextures};
    vr::IVRDriverDirectInternal* m_pDriverDirect = nullptr;
    std::mutex m_rejoinMutex;
    bool m_bCompositorLost = false; ///< Under the rejoin mutex.
    double m_flNextRejoinTime = 0;  ///< Seconds of the process timer; under the rejoin mutex.
};
