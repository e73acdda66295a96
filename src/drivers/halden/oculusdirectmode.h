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
    /// onPresented runs after each frame's PostPresent, on the frame thread; it may be empty.
    COculusDirectMode(COculusState& state, vr::ITrackHubDriverHost* pHost,
                      std::function<void()> onPresented = {});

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
    std::function<void()> m_onPresented;
    std::mutex m_setsMutex; ///< Over making and destroying texture sets.
    std::array<OvrEyeRenderDesc_t, OvrEye_Count> m_eyeRenderDescs{};
};
