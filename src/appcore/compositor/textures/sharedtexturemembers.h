#pragma once

#include "appcore/compositor/textures/framesync.h"
#include "appcore/compositor/textures/opengl/gldxinterop.h"
#include "appcore/compositor/textures/scenetexturefilter.h"
#include "appcore/compositor/textures/submittedtexture.h"
#include "appcore/compositor/textures/texturesetcache.h"
#include "appcore/compositor/textures/vulkan/vulkaninterop.h"

#include <mutex>

/// The manager's state, kept from its users with the graphics headers that it needs.
struct CSceneMixerSharedTextures::Members_t {
    struct CachedView_t {
        gpu::CRef<gpu::IShaderResourceView> pView;
        vr::SharedTextureHandle_t ulTexture = 0;
        uint32_t unCount = 0;
    };

    /// The device that stands in for an application that has none of the gpu layer's.
    gpu::IDevice* GetSharingD3D11Device();
    gpu::CRef<gpu::ITexture> OpenOnSharingDevice(vr::SharedTextureHandle_t ulTexture);
    bool IsDeviceOnCompositorAdapter(const gpu::IDevice& device) const;

    EPrepareResult Prepare(const SharedTextureParams& params, SharedHandleRecord* pRecord);
    EPrepareResult Share(CSubmittedTexture& texture, SharedHandleRecord* pRecord);
    EPrepareResult ProvideSet(CSubmittedTexture& texture, CSharedTextureSet*& pSet);
    bool EnsureSyncObjects(gpu::IDevice& device);
    void OrderBeforeRelease(gpu::IDevice& device);

    /// Guards all that follows, and with it the sharing device's immediate context.
    mutable std::mutex mutex;

    vr::IVRSystem* pSystem = nullptr;
    uint64_t ulAdapterLuid = ~uint64_t{0};
    std::atomic<vr::IVRDriverDirectInternal*> pDriverDirect = nullptr;

    std::optional<CGpuLogForwarder> gpuLog;
    gpu::CRef<gpu::IDevice> pSharingDevice;
    CVulkanInterop vulkan;
    CGLDXInterop gl;
    CSceneTextureFilter filter;
    CTextureSetCache sets;
    uint32_t unSubmissions = 0;
    std::vector<CachedView_t> views;
    std::shared_ptr<CFrameSync> pSync;
};
