#pragma once

#include "tandril/internal/driverdirectinternal.h"
#include "vrcommon/sharedstate/driverdirectstate.h"

#include <array>
#include <mutex>

class CAppCore;

/// The way to a headset driver that makes the eyes' textures and presents them itself. Applications
/// ask it for textures, and the compositor gives it the frames. For any thread, after a successful
/// Init.
class CDriverDirectInternalClient final : public vr::IVRDriverDirectInternal {
public:
    explicit CDriverDirectInternalClient(CAppCore& server) : m_server(server) {}

    bool Init() { return m_channel.Init(); }

    void CreateSwapTextureSet(const vr::SwapTextureSetDesc_t& desc,
                              vr::SwapTextureSet_t* pSet) override;
    void DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) override;
    void SubmitLayer(uint32_t unLayer, vr::EVREye eEye, const vr::DriverDirectEye_t& eye,
                     double flDisplayTime) override;
    bool GetNextSwapTextureSetIndex(uint32_t unLayer, uint32_t (&runIndices)[2]) override;
    void Present(vr::SharedTextureHandle_t ulSyncTexture, uint32_t unFrameValue) override;
    bool WaitForPresent() override;
    bool WaitForAcquire() override;
    void GetFrameTiming(vr::DriverDirectFrameTiming_t* pTiming) override;

private:
    CAppCore& m_server;
    DriverDirectChannel_t m_channel;

    std::mutex m_frameMutex;
    /// The layers submitted since the last present; their answers are not used.
    std::array<DriverDirectLayer_t, DriverDirectState_t::k_unLayerCount> m_frame{};
};
