#pragma once

#include "gpu/device.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

/// Puts content on overlays that comes to the compositor as files or as raw pixels in shared
/// memory, and keeps the textures it made for them until their owners let them go.
class COverlayLoads {
public:
    struct PendingOverlayLoad_t {
        vr::VROverlayHandle_t ulOverlayHandle = 0;
        std::string sFilePath; ///< Empty for a raw block.
        uint64_t ulRawBlockId = 0;
        uint32_t unWidth = 0;
        uint32_t unHeight = 0;
    };

    /// The largest raw image a client may send, as the client library checks it too.
    static constexpr uint32_t k_unMaxRawSide = 4096;

    explicit COverlayLoads(CSharedBlock<SystemLayerSharedState_t>& sharedState)
        : m_sharedState(sharedState) {}

    /// @name The main thread
    ///@{
    void RegisterHandlers(CVRMailbox& mailbox);
    ///@}

    /// Any thread.
    void QueuePendingOverlayLoad(PendingOverlayLoad_t load);

    /// The render thread, once a frame: releases what owners gave back, then loads what waits.
    void LoadPendingOverlays(gpu::IDevice& device);

private:
    struct LoadedTexture_t {
        vr::SharedTextureHandle_t ulHandle;
        gpu::CRef<gpu::ITexture> pTexture;
    };

    void OnSetOverlayFromFile(CVRMailbox& mailbox, const Json::Value& message);
    void ReleasePendingTextures();
    bool LoadFile(gpu::IDevice& device, const PendingOverlayLoad_t& load);
    bool LoadRawBlock(gpu::IDevice& device, const PendingOverlayLoad_t& load);
    /// Puts the texture in a free slot of a live overlay. False, and nothing kept, otherwise.
    bool SetOverlayTexture(vr::VROverlayHandle_t ulOverlay, gpu::CRef<gpu::ITexture> pTexture,
                           bool bPremultiplied, vr::VROverlayType& eKind);

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;

    std::mutex m_pendingLock; ///< Taken before the block's.
    std::deque<PendingOverlayLoad_t> m_pendingOverlayLoads;
    std::vector<vr::SharedTextureHandle_t> m_pendingTextureReleases;

    // The render thread's.
    std::vector<LoadedTexture_t> m_loadedOverlayTextures;
};
