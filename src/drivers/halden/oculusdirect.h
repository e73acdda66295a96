#pragma once

#include "drivers/halden/oculusstate.h"
#include "drivers/halden/oculusswapchains.h"
#include "drivers/haldenshared/synctexture.h"

#include "tandril/driverdirect.h"
#include "tandril/driverhost.h"

#include "gpu/device.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

class CSignalThread;
class COVRRuntimeWindowThread;

/// The frames of the system's compositor through the maker's compositor: the compositor's
/// texture sets are the maker's swap chains, made on device A on the maker's adapter; each frame's
/// layers go to the runtime at Present, and PostPresent waits for the runtime's next frame,
/// reports its vsync and hands the compositor's sync texture back at the running start.
///
/// The frame operations come in frame order on the server's driver-direct thread; texture sets
/// are made and destroyed on other threads, which the caller serialises with each other.
class COculusDirect {
public:
    static constexpr uint32_t k_unMaxLayers = 2;

    /// The host hears each frame's vsync; it may be null.
    COculusDirect(COculusState& state, vr::ITrackHubDriverHost* pHost);
    ~COculusDirect();
    COculusDirect(const COculusDirect&) = delete;
    COculusDirect& operator=(const COculusDirect&) = delete;

    /// Makes the devices on the session's adapter and the threads. False without devices.
    bool Init();
    /// Seconds; at the headset's activation.
    void SetFrameTiming(float flFramePeriod, float flVsyncToPhotons);

    vr::SwapTextureSet_t CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t& desc);
    void DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture);
    void DestroyAllSwapTextureSets(uint32_t unPid);
    void DestroyAllSwapTextureSetsOfAllProcesses();

    std::array<uint32_t, 2>
    GetNextSwapTextureSetIndex(const vr::SharedTextureHandle_t (&rulTextures)[2]);
    /// The layer's index; 0 when it was not queued, k_unMaxLayers when the frame is full.
    uint32_t SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2],
                         const std::array<OvrEyeRenderDesc_t, OvrEye_Count>& eyeRenderDescs);
    void Present(vr::SharedTextureHandle_t ulSyncTexture);
    void PostPresent();
    void GetFrameTiming(vr::DriverDirectFrameTiming_t* pTiming) const;

    void Shutdown();

private:
    /// What this frame told the runtime about its pacing.
    struct FrameInfo_t {
        float flAppQueueAheadTime = 0; ///< Seconds.
        int32_t nFramesAhead = 0;
        int32_t nFramesToThrottleApp = 0;
        float flVsyncOffset = 0; ///< Seconds from the frame's start to the vsync before it.
        bool bMotionReprojectionActive = false;
    };

    bool InitDirectMode(const std::optional<uint64_t>& ulAdapterLuid,
                        gpu::CRef<gpu::IDevice>& pDevice);
    void StartSignalThread();
    void WaitForRunningStart();
    void ReadPerfStats(const COculusState::CSessionUse& session);
    void AcquireSync(gpu::ITexture* pSyncTexture);
    void ReleaseSync();
    void FillFrameTiming();
    /// Commits the chain until its image is the one that the runtime shows; none for an image
    /// that it shows already, several when the compositor drew past the chain's current image.
    OvrResult_t CommitUpTo(const COculusState::CSessionUse& session,
                           const COculusSwapChains::CFrameUse& chains,
                           const COculusSwapChains::Image_t& image);
    /// Keeps only the queued layers whose chains the table still holds.
    void DropLayersOfGoneChains(const COculusSwapChains::CFrameUse& chains);
    std::string GetLastErrorText() const;

    COculusState& m_state;
    vr::ITrackHubDriverHost* m_pHost;
    COculusSwapChains m_swapChains;

    float m_flFramePeriod = 1.0f / 90;
    float m_flVsyncToPhotons = 0;
    int64_t m_nFrameIndex = -1;         ///< The runtime's; -1 before the first WaitForRunningStart.
    double m_dFrameStartTime = 0;       ///< Runtime clock, seconds.
    double m_dPredictedDisplayTime = 0; ///< Runtime clock, seconds.
    FrameInfo_t m_frameInfo;
    vr::DriverDirectFrameTiming_t m_frameTiming{};

    gpu::CRef<gpu::IDevice> m_pDeviceA; ///< The chains, the sync texture and their copies.
    gpu::CRef<gpu::IDevice> m_pDeviceB; ///< The signal thread's only.

    std::array<OvrLayerEyeFovDepth_t, k_unMaxLayers> m_layers{};
    std::array<const OvrLayerHeader_t*, k_unMaxLayers> m_layerPointers{};
    uint32_t m_unLayerCount = 0;

    std::unique_ptr<CSignalThread> m_pSignalThread;
    std::unique_ptr<COVRRuntimeWindowThread> m_pWindowThread;

    CSyncTexture m_syncTexture; ///< On device A.
    /// From Present to PostPresent; m_syncTexture keeps both.
    gpu::IKeyedMutex* m_pHeldKeyedMutex = nullptr;
    gpu::ITexture* m_pHeldSyncTexture = nullptr;
};
