#pragma once

#include "drivers/haldenshared/synctexture.h"

#include "outside/libovrlegacy.h"

#include "tandril/driverdirect.h"

#include "gpu/device.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class COVRRuntimeWindowThread;

/// The older runtime's direct mode: the compositor's texture sets are the runtime's swap texture
/// sets, made on a device of the driver's own, and each frame's eye layers go to the runtime at
/// Present while the driver holds the compositor's sync texture.
///
/// Texture sets are made and destroyed on other threads than the frame calls; one lock keeps the
/// tables and the sets' current images for both.
class COculusLegacyDirect {
public:
    static constexpr uint32_t k_unMaxLayers = 2;

    COculusLegacyDirect();
    ~COculusLegacyDirect();
    COculusLegacyDirect(const COculusLegacyDirect&) = delete;
    COculusLegacyDirect& operator=(const COculusLegacyDirect&) = delete;

    /// The device, the window thread and the layers' fields of view. False without a device.
    bool Init(OvrSession_t session, const OvrFovPort_t (&defaultEyeFov)[OvrEye_Count]);

    vr::SwapTextureSet_t CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t& desc);
    void DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture);
    void DestroyAllSwapTextureSets(uint32_t unPid);
    void GetNextSwapTextureSetIndex(const vr::SharedTextureHandle_t (&rulTextures)[2],
                                    uint32_t (&runIndices)[2]);
    void SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2]);
    /// True when a frame went to the runtime.
    bool Present(vr::SharedTextureHandle_t ulSyncTexture);

    void Shutdown();

private:
    struct Process_t {
        std::map<vr::SharedTextureHandle_t, OvrSwapTextureSet_t*> sets;
        std::vector<OvrSwapTextureSet_t*> order; ///< As they were made.
    };

    /// Under the mutex. Null for a handle that names no image; else its set with that image
    /// made current.
    OvrSwapTextureSet_t* FindSetAndMakeCurrent(vr::SharedTextureHandle_t ulTexture);
    bool IsLiveSet(const OvrSwapTextureSet_t* pSet) const;
    void ForgetSet(uint32_t unPid, OvrSwapTextureSet_t* pSet);
    /// Under the mutex: the prepared layers whose sets still live.
    uint32_t KeepLayersOfLiveSets();
    bool SubmitFrame(vr::SharedTextureHandle_t ulSyncTexture);

    OvrSession_t m_session = nullptr;
    gpu::CRef<gpu::IDevice> m_pDevice;
    std::unique_ptr<COVRRuntimeWindowThread> m_pWindowThread;

    std::mutex m_mutex; ///< Over what follows.
    std::map<uint32_t, Process_t> m_processes;
    std::map<vr::SharedTextureHandle_t, uint32_t> m_owners; ///< Image handle to process id.
    std::array<OvrLegacyLayerEyeFov_t, k_unMaxLayers> m_layers{};
    std::array<const OvrLegacyLayerHeader_t*, k_unMaxLayers> m_layerPointers{};
    uint32_t m_unLayerCount = 0;

    CSyncTexture m_syncTexture; ///< Frame thread only.
};
