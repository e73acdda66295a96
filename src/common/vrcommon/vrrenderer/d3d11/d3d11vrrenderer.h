/*
 * Carries out the calls of IVRRenderer on a gpu device, with wrapper objects standing for buffers,
 * textures, states and fences. Init has to come first, as it supplies the device, the contexts and
 * the state block. A caller then creates or imports resources, sets render targets and describes
 * its draws, while the shaders come from the renderer's own tables. Drawing goes to either an
 * immediate or a deferred context by one shared switch, whereas fences, texture mapping and
 * flushes use the immediate one. Wrappers belong to the caller until the matching Destroy call.
 */
#pragma once

#include "vrcommon/vrrenderer/d3d11/d3d11resources.h"
#include "vrcommon/vrrenderer/d3d11/d3d11shaders.h"
#include "vrcommon/vrrenderer/d3d11/d3d11stateblock.h"
#include "vrcommon/vrrenderer/d3d11/gpulog.h"
#include "vrcommon/vrrenderer/ivrrenderer.h"

/// The renderer on a device of the gpu layer: the compositor's own, or an application's.
/// Native textures are gpu::ITexture, render targets gpu::IRenderTargetView, the device
/// gpu::IDevice.
class CD3D11VRRenderer final : public IVRRenderer {
public:
    /// Keeps references to the device and the contexts. pResources supplies the shaders and is
    /// borrowed; without it the renderer makes, copies and reads resources but cannot draw.
    /// bAnnotations turns BeginEvent and EndEvent on. False when a shader fails to load.
    bool Init(gpu::IDevice& device, gpu::IContext& immediateContext,
              gpu::IContext* pDeferredContext = nullptr, vr::IVRResources* pResources = nullptr,
              bool bAnnotations = false);

    VertexBuffer* CreateVertexBuffer(uint32_t unSize, uint64_t* pulSharedHandle = nullptr) override;
    VertexBuffer* ImportVertexBufferFromSharedHandle(uint64_t ulSharedHandle) override;
    void UpdateVertexBuffer(VertexBuffer* pVertexBuffer, const void* pData,
                            uint32_t unSizeInBytes = 0) override;
    void DestroyVertexBuffer(VertexBuffer*& pVertexBuffer) override { Delete(pVertexBuffer); }

    IndexBuffer* CreateIndexBuffer(uint32_t unSize, uint64_t* pulSharedHandle = nullptr) override;
    IndexBuffer* ImportIndexBufferFromSharedHandle(uint64_t ulSharedHandle) override;
    void UpdateIndexBuffer(IndexBuffer* pIndexBuffer, const void* pData,
                           uint32_t unSizeInBytes = 0) override;
    void DestroyIndexBuffer(IndexBuffer*& pIndexBuffer) override { Delete(pIndexBuffer); }

    ConstantBuffer* CreateConstantBuffer(uint32_t unSize, uint64_t* pulSharedHandle = nullptr,
                                         EBufferUsage eUsage = BufferUsage_Default,
                                         ECPUAccess eCPUAccess = CPUAccess_None,
                                         bool bFromResourceManager = false) override;
    ConstantBuffer* ImportConstantBufferFromSharedHandle(uint64_t ulSharedHandle) override;
    void UpdateConstantBuffer(ConstantBuffer* pBuffer, const void* pData) override;
    void CopyConstantBufferRegion(ConstantBuffer* pSource, ConstantBuffer* pDest,
                                  uint32_t unSourceOffset, uint32_t unDestOffset,
                                  uint32_t unSize) override;
    bool MapConstantBuffer(ConstantBuffer* pBuffer, EMapType eMapType, void** ppData) override;
    void UnmapConstantBuffer(ConstantBuffer* pBuffer, bool bFlush = false) override;
    void DestroyConstantBuffer(ConstantBuffer*& pBuffer) override { Delete(pBuffer); }

    Texture* CreateTexture(uint32_t unWidth, uint32_t unHeight,
                           const TextureCreateInfo* pCreateInfo) override;
    // The result needs its own DestroyTexture, although it shares the native texture with
    // pTexture.
    Texture* GetTextureLOD(Texture* pTexture, uint32_t unMipLevel) override;
    void UpdateTexture(Texture* pTexture, const void* pPixels, uint32_t unSubresource = 0,
                       bool bFlipRows = false) override;
    void DestroyTexture(Texture*& pTexture) override { Delete(pTexture); }
    void ReadTexture(Texture* pTexture, void* pDest, size_t unDestSize) override;
    void CopyTextureRegion(Texture* pDest, uint32_t unDestX, uint32_t unDestY, Texture* pSource,
                           uint32_t unSourceX, uint32_t unSourceY, uint32_t unWidth,
                           uint32_t unHeight) override;
    // A map that succeeds has to be ended with UnmapTexture before the GPU uses the texture again.
    bool MapTexture(Texture* pTexture, uint32_t unMapArgument, void** ppData,
                    uint32_t* punRowPitch) override;
    bool UnmapTexture(Texture* pTexture, void** ppData) override;
    Texture* ImportTextureFromSharedHandle(uint64_t ulSharedHandle,
                                           vr::EColorSpace eColorSpace = vr::ColorSpace_Auto,
                                           uint32_t unMipLevel = 0, uint32_t unArraySlice = 0,
                                           const char* pchDebugName = nullptr) override;
    Texture* ImportStoredTextureFromSharedHandle(uint64_t ulSharedHandle,
                                                 uint32_t unArraySlice = 0) override;
    Texture* ImportTextureFromNativeTexture(void* pNativeTexture,
                                            vr::EColorSpace eColorSpace = vr::ColorSpace_Auto,
                                            uint32_t unMipLevel = 0,
                                            uint32_t unArraySlice = 0) override;
    Texture* ImportTextureFromNativeRenderTarget(void* pNativeRenderTarget) override;
    uint64_t GetTextureSharedHandle(Texture* pTexture) override;
    void* GetNativeTexture(Texture* pTexture) override;
    // True when a shader has to decode gamma itself after sampling. A texture without a shader
    // resource view gives false.
    bool TextureRequiresGammaConversion(Texture* pTexture, vr::EColorSpace eColorSpace) override;
    void ClearTexture(Texture* pTexture, const float* pflColor, bool bImmediate = false) override;
    void KeepTexture(Texture* pTexture) override;
    // The targets stay bound for the Draw calls that follow, which do not set any themselves.
    void SetRenderTargets(std::span<Texture* const> targets, Texture* pDepth,
                          const Viewport_t& viewport) override;
    void ResolveTexture(Texture* pSource, Texture* pDest, uint32_t unDestSubresource = 0) override;
    void WriteTextureToFile(Texture* pTexture, const char* pchFileName) override;

    Sampler* CreateSampler(const SamplerDesc& desc) override;
    void DestroySampler(Sampler*& pSampler) override { Delete(pSampler); }
    RasterizerState* CreateRasterizerState(const RasterizerDesc& desc) override;
    void DestroyRasterizerState(RasterizerState*& pState) override { Delete(pState); }
    BlendState* CreateBlendState(const BlendDesc& desc) override;
    void DestroyBlendState(BlendState*& pState) override { Delete(pState); }
    DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& desc) override;
    void DestroyDepthStencilState(DepthStencilState*& pState) override { Delete(pState); }

    EventQuery* CreateEventQuery() override;
    void IssueEventQuery(EventQuery* pQuery) override;
    bool IsEventQueryDone(EventQuery* pQuery) override;
    void DestroyEventQuery(EventQuery*& pQuery) override { Delete(pQuery); }

    // pulSharedHandle may be null when the semaphore is not shared. Otherwise it receives the
    // handle, or 0 if the fence could not be made.
    GPUCountingSemaphore* CreateGPUCountingSemaphore(uint64_t* pulSharedHandle,
                                                     uint32_t unTargetProcessId = 0) override;
    GPUCountingSemaphore*
    ImportGPUCountingSemaphoreFromSharedHandle(uint64_t ulSharedHandle) override;
    void DestroyGPUCountingSemaphore(GPUCountingSemaphore*& pSemaphore) override {
        Delete(pSemaphore);
    }
    // eQueue makes no difference in Signal and Wait, as both go to the one immediate context.
    bool Signal(GPUCountingSemaphore* pSemaphore, uint64_t ulValue,
                EQueueIndex eQueue = Queue_Graphics) override;
    bool Wait(GPUCountingSemaphore* pSemaphore, uint64_t ulValue,
              EQueueIndex eQueue = Queue_Graphics) override;

    // The description has to be complete, since state left by an earlier draw is replaced. A name
    // puts the draw inside its own event.
    void Draw(const DrawDesc& desc, const char* pchName = nullptr) override;
    void Dispatch(const DispatchDesc& desc, const char* pchLabel = nullptr) override;
    void BeginEvent(const char* pchName) override;
    void EndEvent() override;
    // Goes to the immediate context even while the deferred one is in use, so it does not submit
    // commands that are still being recorded there.
    void Flush(EQueueIndex = Queue_Graphics) override { m_pImmediateContext->Flush(); }

    // The pointer is borrowed: no reference is added for the caller, who must not release it.
    void* GetNativeDevice(EQueueIndex = Queue_Graphics) override { return m_pDevice.Get(); }
    bool IsVulkan() const override { return false; }
    uint64_t GetVideoMemoryUsage() override { return m_pDevice->GetStatistics().ulMemoryInUse; }
    // Meant to go around drawing on a device shared with an application, whose state has to come
    // back afterwards. Capture comes before Restore, and both need the state block that Init
    // makes.
    void SaveDeviceState() override { m_stateBlock->Capture(); }
    void RestoreDeviceState() override { m_stateBlock->Restore(); }
    /// Stays on the immediate context when there is no deferred one.
    void SetUseDeferredContext(bool bUse) override { m_bUseDeferredContext = bUse; }
    // Reports what was asked for, so it can be true while GetCurrentContext falls back on the
    // immediate context.
    bool IsUsingDeferredContext() const override { return m_bUseDeferredContext; }

private:
    template <class TResource>
    static void Delete(TResource*& pResource) {
        // The caller's pointer is null before the object goes, so a second Destroy call through
        // the same variable deletes null, which does nothing. Other copies of the pointer are left
        // dangling.
        delete std::exchange(pResource, nullptr);
    }

    // Draws, clears, copies and events come through here, so that they keep their order within one
    // context. Code that needs an answer at once, such as MapTexture or IsEventQueryDone, uses
    // m_pImmediateContext instead.
    gpu::IContext& GetCurrentContext() const {
        return m_bUseDeferredContext && m_pDeferredContext ? *m_pDeferredContext
                                                           : *m_pImmediateContext;
    }

    // Loads the shaders, both for Init and for RecreateShaders, so it has to work more than once
    // on the same device.
    bool Initialize();
    void RecreateShaders() override;
    /// Views the slice in eViewFormat, a typed member of the texture's family.
    Texture* WrapNativeTexture(gpu::ITexture& native, gpu::EFormat eViewFormat, uint32_t unMipLevel,
                               uint32_t unArraySlice);
    void BindPipeline(const DrawDesc& desc);

    // Members are destroyed in reverse order, so the forwarder, declared first, outlives the
    // device and the contexts below it.
    CGpuLogForwarder m_logForwarder;
    gpu::CRef<gpu::IDevice> m_pDevice;
    gpu::CRef<gpu::IContext> m_pImmediateContext;
    gpu::CRef<gpu::IContext> m_pDeferredContext;
    // Has to stay valid after Init, because RecreateShaders loads from it again. Null means a
    // renderer without shaders.
    vr::IVRResources* m_pResources = nullptr;
    // Indexed by the shader enumerations of the draw and dispatch descriptions. HasValidShaders is
    // asked before the tables are used.
    D3D11Shaders_t m_shaders;
    // Empty until Init, since it is built on the immediate context. A second Init replaces it with
    // one for the new context.
    std::optional<CD3D11StateBlock> m_stateBlock;
    bool m_bUseDeferredContext = false;
    bool m_bAnnotations = false;
};
