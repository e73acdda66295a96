#pragma once

#include "drivers/halden/oculusdirect.h"

#include "tandril/driverdevice.h"

#include <array>
#include <functional>
#include <mutex>

/// The headset's direct-mode component: the system's compositor hands its frames to the maker's
/// compositor through it. Texture sets are made and destroyed under one critical section, which
/// the provider's release of every set after a lost session takes too; the frame calls go
/// straight on.
class COculusDirectMode final : public vr::IVRDriverDirectModeComponent {
public:
    /// What the headset does around each PostPresent's wait for the runtime's next frame, on the
    /// frame thread. Either may be empty.
    struct FrameHooks_t {
        /// First, with the scene's throttling as the server gave it.
        std::function<void(const vr::DriverDirectThrottling_t*)> beforeWait;
        /// Last, once the next frame has begun.
        std::function<void()> afterWait;
    };

    COculusDirectMode(COculusState& state, vr::ITrackHubDriverHost* pHost, FrameHooks_t hooks = {});

    /// With the session in place: the devices, the threads and the eyes' offsets from the head.
    bool Init();
    void SetFrameTiming(float flFramePeriod, float flVsyncToPhotons) {
        m_direct.SetFrameTiming(flFramePeriod, flVsyncToPhotons);
    }
    void DestroyAllSwapTextureSetsOfAllProcesses();
    void Shutdown() { m_direct.Shutdown(); }

    void CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t* pDesc,
                              vr::SwapTextureSet_t* pSet) override;
    void DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) override;
    void DestroyAllSwapTextureSets(uint32_t unPid) override;
    void GetNextSwapTextureSetIndex(const vr::SharedTextureHandle_t (&rulTextures)[2],
                                    uint32_t (&runIndices)[2]) override;
    void SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2]) override;
    void Present(vr::SharedTextureHandle_t ulSyncTexture) override;
    void PostPresent(const vr::DriverDirectThrottling_t* pThrottling) override;
    void GetFrameTiming(vr::DriverDirectFrameTiming_t* pTiming) override;

private:
    COculusState& m_state;
    COculusDirect m_direct;
    FrameHooks_t m_hooks;
    std::mutex m_setsMutex; ///< Over making and destroying texture sets.
    std::array<OvrEyeRenderDesc_t, OvrEye_Count> m_eyeRenderDescs{};
};
