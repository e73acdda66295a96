#pragma once

#include "tandril/textures.h"
#include "vrcommon/vrrenderer/renderertypes.h"

#include <cstddef>
#include <span>

/// What the compositor and the client draw through, whatever the graphics API underneath:
/// CD3D11VRRenderer on the gpu layer, or CVulkanVRRenderer on an application's Vulkan device.
///
/// Create and import operations log and return null on failure. Destroy operations take the
/// caller's pointer, leave it null and ignore a null one; COwnedResource calls them by itself.
/// Clip space has y up and depth 0 to 1, and texture coordinates start at the top left.
/// A renderer has no locks: one thread at a time uses it.
class IVRRenderer {
public:
    using VertexBuffer = VRRenderer::VertexBufferBase;
    using IndexBuffer = VRRenderer::IndexBufferBase;
    using ConstantBuffer = VRRenderer::ConstantBufferBase;
    using Texture = VRRenderer::TextureBase;
    using Sampler = VRRenderer::SamplerBase;
    using RasterizerState = VRRenderer::RasterizerStateBase;
    using BlendState = VRRenderer::BlendStateBase;
    using DepthStencilState = VRRenderer::DepthStencilStateBase;
    using EventQuery = VRRenderer::EventQueryBase;
    using GPUSemaphore = VRRenderer::GPUSemaphoreBase;
    using GPUCountingSemaphore = VRRenderer::GPUCountingSemaphoreBase;
    using SharedResource = VRRenderer::ISharedResource;

    IVRRenderer() = default;
    IVRRenderer(const IVRRenderer&) = delete;
    IVRRenderer& operator=(const IVRRenderer&) = delete;
    virtual ~IVRRenderer() = default;

    /// @name Buffers
    /// Sizes are in bytes. Asking for a shared handle makes the buffer shareable (D3D11 only).
    /// An update of size 0 writes the whole buffer; one larger than the buffer writes nothing.
    /// A resize keeps a buffer of exactly that size, and otherwise replaces it by an empty one.
    ///@{
    virtual VertexBuffer* CreateVertexBuffer(uint32_t unSize,
                                             uint64_t* pulSharedHandle = nullptr) = 0;
    virtual VertexBuffer* ImportVertexBufferFromSharedHandle(uint64_t ulSharedHandle) = 0;
    virtual void UpdateVertexBuffer(VertexBuffer* pVertexBuffer, const void* pData,
                                    uint32_t unSizeInBytes = 0) = 0;
    virtual void DestroyVertexBuffer(VertexBuffer*& pVertexBuffer) = 0;
    virtual void ResizeVertexBuffer(VertexBuffer*& pVertexBuffer, uint32_t unSize);

    virtual IndexBuffer* CreateIndexBuffer(uint32_t unSize,
                                           uint64_t* pulSharedHandle = nullptr) = 0;
    virtual IndexBuffer* ImportIndexBufferFromSharedHandle(uint64_t ulSharedHandle) = 0;
    virtual void UpdateIndexBuffer(IndexBuffer* pIndexBuffer, const void* pData,
                                   uint32_t unSizeInBytes = 0) = 0;
    virtual void DestroyIndexBuffer(IndexBuffer*& pIndexBuffer) = 0;
    virtual void ResizeIndexBuffer(IndexBuffer*& pIndexBuffer, uint32_t unSize);

    virtual ConstantBuffer* CreateConstantBuffer(uint32_t unSize,
                                                 uint64_t* pulSharedHandle = nullptr,
                                                 EBufferUsage eUsage = BufferUsage_Default,
                                                 ECPUAccess eCPUAccess = CPUAccess_None,
                                                 bool bFromResourceManager = false) = 0;
    virtual ConstantBuffer* ImportConstantBufferFromSharedHandle(uint64_t ulSharedHandle) = 0;
    virtual SharedResource* GetConstantBufferSharedResource(ConstantBuffer*) { return nullptr; }
    /// Writes all unSize bytes.
    virtual void UpdateConstantBuffer(ConstantBuffer* pBuffer, const void* pData) = 0;
    /// Vulkan only; asserts otherwise.
    virtual void UpdateConstantBufferRegion(ConstantBuffer* pBuffer, const void* pData,
                                            uint32_t unOffset, uint32_t unSize);
    /// Makes later transfers wait for the draws so far. Vulkan only; asserts otherwise.
    virtual void InsertRenderTargetBarrier();
    virtual void CopyConstantBufferRegion(ConstantBuffer* pSource, ConstantBuffer* pDest,
                                          uint32_t unSourceOffset, uint32_t unDestOffset,
                                          uint32_t unSize) = 0;
    /// *ppData is null on failure. D3D11 waits for the GPU as the map type asks; Vulkan never does.
    virtual bool MapConstantBuffer(ConstantBuffer* pBuffer, EMapType eMapType, void** ppData) = 0;
    virtual void UnmapConstantBuffer(ConstantBuffer* pBuffer, bool bFlush = false) = 0;
    virtual void ReleaseConstantBufferSharedResource(SharedResource*&) {}
    virtual void DestroyConstantBuffer(ConstantBuffer*& pBuffer) = 0;
    virtual void ResizeConstantBuffer(ConstantBuffer*& pBuffer, uint32_t unSize);
    ///@}

    /// @name Textures
    ///@{
    /// A null description gives a plain RGBA8 texture. Shaders see slice 0 of an array.
    virtual Texture* CreateTexture(uint32_t unWidth, uint32_t unHeight,
                                   const TextureCreateInfo* pCreateInfo) = 0;
    /// A further texture object that reads and draws into one mip level of pTexture.
    /// Destroy it before pTexture.
    virtual Texture* GetTextureLOD(Texture* pTexture, uint32_t unMipLevel) = 0;
    /// Fills one array slice from tightly packed rows. With D3D11, unSubresource is
    /// slice * mip levels + mip, and bFlipRows is not read.
    virtual void UpdateTexture(Texture* pTexture, const void* pPixels, uint32_t unSubresource = 0,
                               bool bFlipRows = false) = 0;
    virtual void DestroyTexture(Texture*& pTexture) = 0;
    /// Vulkan only.
    virtual void SetTextureLayout(Texture*, ETextureLayout, EQueueMode) {}
    /// Waits for the GPU and copies the top level, tightly packed. Does nothing when the
    /// destination is too small. D3D11 only.
    virtual void ReadTexture(Texture*, void* /*pDest*/, size_t /*unDestSize*/) {}
    /// Between the subresources 0. Vulkan copies only between textures of one format and sample
    /// count, depth too.
    virtual void CopyTextureRegion(Texture* /*pDest*/, uint32_t /*unDestX*/, uint32_t /*unDestY*/,
                                   Texture* /*pSource*/, uint32_t /*unSourceX*/,
                                   uint32_t /*unSourceY*/, uint32_t /*unWidth*/,
                                   uint32_t /*unHeight*/) {}
    /// D3D11 maps a bCPUWrite texture with its content discarded. Vulkan also maps bCPURead
    /// textures, and flushes at the unmap when unMapArgument is not 0.
    virtual bool MapTexture(Texture* pTexture, uint32_t unMapArgument, void** ppData,
                            uint32_t* punRowPitch) = 0;
    /// Also clears *ppData.
    virtual bool UnmapTexture(Texture* pTexture, void** ppData) = 0;

    /// Opens another device's or process's texture, as ImportTextureFromNativeTexture wraps it.
    virtual Texture* ImportTextureFromSharedHandle(
        uint64_t ulSharedHandle, vr::EColorSpace eColorSpace = vr::ColorSpace_Auto,
        uint32_t unMipLevel = 0, uint32_t unArraySlice = 0, const char* pchDebugName = nullptr) = 0;
    /// As ImportTextureFromSharedHandle with a linear colour space, except that an sRGB texture is
    /// viewed through its UNorm member too: shaders read the texels as stored, and
    /// TextureRequiresGammaConversion reports that they must decode them. A software GPU decodes
    /// every texel of a filter's footprint in the sampler, several times the cost of one decode
    /// of the filtered colour in the shader, or none where the shader passes it on encoded.
    virtual Texture* ImportStoredTextureFromSharedHandle(uint64_t ulSharedHandle,
                                                         uint32_t unArraySlice = 0) {
        return ImportTextureFromSharedHandle(ulSharedHandle, vr::ColorSpace_Linear, 0,
                                             unArraySlice);
    }
    /// Wraps one slice of a texture that the caller has; draws into it go to unMipLevel.
    /// D3D11 takes a gpu texture and keeps a reference; a typeless 8-bit one is viewed as sRGB
    /// unless the colour space is linear. Vulkan takes a NativeVulkanTexture_t.
    virtual Texture*
    ImportTextureFromNativeTexture(void* pNativeTexture,
                                   vr::EColorSpace eColorSpace = vr::ColorSpace_Auto,
                                   uint32_t unMipLevel = 0, uint32_t unArraySlice = 0) = 0;
    /// A texture that can only be drawn into. D3D11 takes a gpu render-target view and reports a
    /// size of 0; Vulkan takes an output index of its output provider, cast to a pointer.
    virtual Texture* ImportTextureFromNativeRenderTarget(void* pNativeRenderTarget) = 0;
    /// 0 when the texture is not shared.
    virtual uint64_t GetTextureSharedHandle(Texture* pTexture) = 0;
    /// The gpu texture (no reference is added), or the VkImage.
    virtual void* GetNativeTexture(Texture* pTexture) = 0;
    virtual SharedResource* GetTextureSharedResource(Texture*) { return nullptr; }
    virtual void ReleaseTextureSharedResource(SharedResource*&) {}
    /// Whether a shader reads gamma-encoded values from the texture and must decode them itself:
    /// an sRGB texture viewed as stored always does.
    virtual bool TextureRequiresGammaConversion(Texture* pTexture, vr::EColorSpace eColorSpace) = 0;

    /// Clears to four linear floats (null: zeros), or a depth texture to 1. Unless bImmediate is
    /// set, and always for depth, Vulkan leaves the clear to the next draw or dispatch into it.
    virtual void ClearTexture(Texture* pTexture, const float* pflColor,
                              bool bImmediate = false) = 0;
    /// The texture keeps what it holds: a clear of it that waits for the next draw is dropped.
    virtual void KeepTexture(Texture* pTexture) = 0;
    /// At most k_unMaxRenderTargets; pDepth may be null.
    virtual void SetRenderTargets(std::span<Texture* const> targets, Texture* pDepth,
                                  const Viewport_t& viewport) = 0;
    void SetRenderTarget(Texture* pTarget, Texture* pDepth, const Viewport_t& viewport) {
        SetRenderTargets({&pTarget, 1}, pDepth, viewport);
    }
    /// Averages the samples of pSource, in the format of pDest.
    virtual void ResolveTexture(Texture* pSource, Texture* pDest,
                                uint32_t unDestSubresource = 0) = 0;
    ///@}

    /// @name Fixed-function state
    ///@{
    virtual Sampler* CreateSampler(const SamplerDesc& desc) = 0;
    virtual void DestroySampler(Sampler*& pSampler) = 0;
    virtual RasterizerState* CreateRasterizerState(const RasterizerDesc& desc) = 0;
    virtual void DestroyRasterizerState(RasterizerState*& pState) = 0;
    virtual BlendState* CreateBlendState(const BlendDesc& desc) = 0;
    virtual void DestroyBlendState(BlendState*& pState) = 0;
    virtual DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& desc) = 0;
    virtual void DestroyDepthStencilState(DepthStencilState*& pState) = 0;
    ///@}

    /// @name Synchronisation
    ///@{
    virtual EventQuery* CreateEventQuery() = 0;
    /// Marks this point of the command stream.
    virtual void IssueEventQuery(EventQuery* pQuery) = 0;
    /// Whether the GPU has passed the last mark. Never waits.
    virtual bool IsEventQueryDone(EventQuery* pQuery) = 0;
    virtual void DestroyEventQuery(EventQuery*& pQuery) = 0;

    /// Plain semaphores exist in the Vulkan renderer only, and cannot be shared.
    virtual GPUSemaphore* CreateGPUSemaphore(bool /*bCounting*/, uint64_t* /*pulSharedHandle*/,
                                             bool /*bFromResourceManager*/) {
        return nullptr;
    }
    virtual GPUSemaphore* ImportSemaphoreFromSharedHandle(uint64_t) { return nullptr; }
    virtual SharedResource* GetGPUSemaphoreSharedResource(GPUSemaphore*) { return nullptr; }
    virtual void ReleaseGPUSemaphoreSharedResource(SharedResource*&) {}
    virtual void DestroyGPUSemaphore(GPUSemaphore*&) {}

    /// A 64-bit fence that starts at 0. Its handle opens in every process of the system, so
    /// unTargetProcessId changes nothing. Only the D3D11 renderer can share, signal and wait.
    virtual GPUCountingSemaphore* CreateGPUCountingSemaphore(uint64_t* pulSharedHandle,
                                                             uint32_t unTargetProcessId = 0) = 0;
    virtual GPUCountingSemaphore*
    ImportGPUCountingSemaphoreFromSharedHandle(uint64_t ulSharedHandle) = 0;
    virtual SharedResource* GetGPUCountingSemaphoreSharedResource(GPUCountingSemaphore*) {
        return nullptr;
    }
    virtual void ReleaseGPUCountingSemaphoreSharedResource(SharedResource*&) {}
    virtual void DestroyGPUCountingSemaphore(GPUCountingSemaphore*& pSemaphore) = 0;
    /// Sets the value once the work so far is done. Never recorded on the deferred context.
    virtual bool Signal(GPUCountingSemaphore* pSemaphore, uint64_t ulValue,
                        EQueueIndex eQueue = Queue_Graphics) = 0;
    /// Holds later GPU work until the value is reached. Never recorded on the deferred context.
    virtual bool Wait(GPUCountingSemaphore* pSemaphore, uint64_t ulValue,
                      EQueueIndex eQueue = Queue_Graphics) = 0;
    ///@}

    /// @name Work
    /// BeginFrame and EndFrame bracket each unit of work; Vulkan submits at EndFrame.
    ///@{
    virtual void BeginFrame(int /*nFrame*/ = 0) {}
    /// A name brackets the draw in a debug event.
    virtual void Draw(const DrawDesc& desc, const char* pchName = nullptr) = 0;
    /// A named range for graphics debuggers.
    virtual void BeginEvent(const char* pchName) = 0;
    virtual void EndEvent() = 0;
    virtual void Dispatch(const DispatchDesc& desc, const char* pchLabel = nullptr) = 0;
    /// Vulkan: later commands go to this queue, whose command buffer is opened if need be.
    virtual void SetActiveQueue(EQueueIndex) {}
    /// Hands the recorded work to the GPU. Vulkan records again only after SetActiveQueue.
    virtual void Flush(EQueueIndex eQueue = Queue_Graphics) = 0;
    virtual void EndFrame(int /*nFrame*/ = 0) {}
    ///@}

    /// The gpu device (no reference is added), or the queue's VulkanQueueData_t.
    virtual void* GetNativeDevice(EQueueIndex eQueue = Queue_Graphics) = 0;
    virtual bool IsVulkan() const = 0;
    /// Bytes of video memory in use by this process; 0 when unknown.
    virtual uint64_t GetVideoMemoryUsage() { return 0; }

    /// These two bracket drawing on an immediate context that belongs to an application.
    virtual void SaveDeviceState() {}
    virtual void RestoreDeviceState() {}

    void ReloadShaders();
    /// D3D11: records on the deferred context, whose owner executes it. Vulkan: EndFrame does not
    /// submit.
    virtual void SetUseDeferredContext(bool bUse) = 0;
    virtual bool IsUsingDeferredContext() const = 0;
    /// The thread that draws from now on, or 0.
    virtual void SetRenderThreadId(uint32_t /*unThreadId*/) {}
    /// Waits for the GPU and writes the top level as a PNG file. D3D11 only.
    virtual void WriteTextureToFile(Texture*, const char* /*pchFileName*/) {}

protected:
    /// These assert when an id is out of range, and report the placeholders that a draw uses.
    static bool HasValidShaders(const DrawDesc& desc);
    static bool HasValidShaders(const DispatchDesc& desc);

private:
    virtual void RecreateShaders() = 0;
};
