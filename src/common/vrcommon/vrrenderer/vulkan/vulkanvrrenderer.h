#pragma once

#include "vrcommon/vrrenderer/ivrrenderer.h"
#include "vrcommon/vrrenderer/vulkan/vulkanoutputprovider.h"
#include "vrcommon/vrrenderer/vulkan/vulkanpipelines.h"
#include "vrcommon/vrrenderer/vulkan/vulkantransferring.h"

/// What CVulkanVRRenderer::ImportTextureFromNativeTexture takes: a colour image, and the layout
/// that it is in now. After a draw that reads it, it is in the transfer-source layout; after a draw
/// into it, which needs it to have one sample, in eLayout again.
struct NativeVulkanTexture_t {
    VkImage image = VK_NULL_HANDLE;
    VkFormat eFormat = VK_FORMAT_UNDEFINED;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    VkImageLayout eLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    auto operator<=>(const NativeVulkanTexture_t&) const = default;
};

/// Everything here is borrowed, and must outlive the renderer.
struct VulkanRendererDesc_t {
    VulkanQueueData_t graphics;
    vr::IVRResources* pResources = nullptr; ///< supplies the shaders; without it nothing draws
    VkQueue computeQueue = VK_NULL_HANDLE;
    uint32_t unComputeQueueFamily = 0;
    IVulkanOutputProvider* pOutputProvider = nullptr;
    bool bSkipCommandBuffers = false; ///< for a renderer that only makes resources
};

/// The renderer on an application's own Vulkan device and queue. It shares nothing with other
/// processes. Drawing needs Vulkan 1.1 or VK_KHR_maintenance1; the rest works on any device.
///
/// Commands go into the current queue's open command buffer, and are dropped with a log line when
/// there is none: Init and EndFrame leave one open, Flush does not. While a call runs, nobody else
/// may submit to the queues. Resources can be destroyed while the GPU still uses them.
class CVulkanVRRenderer : public IVRRenderer {
public:
    /// Waits for the device to be idle.
    ~CVulkanVRRenderer() override;

    /// After a failure the renderer can only be destroyed.
    bool Init(const VulkanRendererDesc_t& desc);

    /// Null when none is open.
    VkCommandBuffer GetCurrentCommandBuffer() const { return m_queues.GetCommandBuffer(); }
    void BeginCommandBuffer();
    void EndCommandBuffer();

    /// These return whether they recorded a barrier. Without bForce, a layer that has the layout
    /// and the owner already needs none.
    bool TransitionTextureLayer(Texture* pTexture, uint32_t unLayer, VkImageLayout eLayout,
                                EQueueMode eMode = QueueMode_Graphics, bool bForce = false);
    bool TransitionTexture(Texture* pTexture, VkImageLayout eLayout,
                           EQueueMode eMode = QueueMode_Graphics, bool bForce = false);

    /// As GetTextureLOD, for one layer.
    Texture* GetTextureLODLayer(Texture* pTexture, uint32_t unMipLevel, uint32_t unLayer);

    /// Tells graphics debuggers where a frame ends, if EnableFrameEndMarkers is set in the
    /// environment.
    void InsertFrameEndMarker(VkCommandBuffer commandBuffer);

    VertexBuffer* CreateVertexBuffer(uint32_t unSize, uint64_t* pulSharedHandle = nullptr) override;
    VertexBuffer* ImportVertexBufferFromSharedHandle(uint64_t) override { return nullptr; }
    void UpdateVertexBuffer(VertexBuffer* pVertexBuffer, const void* pData,
                            uint32_t unSizeInBytes = 0) override;
    void DestroyVertexBuffer(VertexBuffer*& pVertexBuffer) override;

    IndexBuffer* CreateIndexBuffer(uint32_t unSize, uint64_t* pulSharedHandle = nullptr) override;
    IndexBuffer* ImportIndexBufferFromSharedHandle(uint64_t) override { return nullptr; }
    void UpdateIndexBuffer(IndexBuffer* pIndexBuffer, const void* pData,
                           uint32_t unSizeInBytes = 0) override;
    void DestroyIndexBuffer(IndexBuffer*& pIndexBuffer) override { DeferDestroy(pIndexBuffer); }

    ConstantBuffer* CreateConstantBuffer(uint32_t unSize, uint64_t* pulSharedHandle = nullptr,
                                         EBufferUsage eUsage = BufferUsage_Default,
                                         ECPUAccess eCPUAccess = CPUAccess_None,
                                         bool bFromResourceManager = false) override;
    ConstantBuffer* ImportConstantBufferFromSharedHandle(uint64_t ulSharedHandle) override;
    void UpdateConstantBuffer(ConstantBuffer* pBuffer, const void* pData) override;
    void UpdateConstantBufferRegion(ConstantBuffer* pBuffer, const void* pData, uint32_t unOffset,
                                    uint32_t unSize) override;
    void InsertRenderTargetBarrier() override;
    void CopyConstantBufferRegion(ConstantBuffer* pSource, ConstantBuffer* pDest,
                                  uint32_t unSourceOffset, uint32_t unDestOffset,
                                  uint32_t unSize) override;
    bool MapConstantBuffer(ConstantBuffer* pBuffer, EMapType eMapType, void** ppData) override;
    void UnmapConstantBuffer(ConstantBuffer* pBuffer, bool bFlush = false) override;
    void DestroyConstantBuffer(ConstantBuffer*& pBuffer) override;

    Texture* CreateTexture(uint32_t unWidth, uint32_t unHeight,
                           const TextureCreateInfo* pCreateInfo) override;
    /// Whether the device can make such a texture: its format, for its uses, at that size.
    bool CanCreateTexture(uint32_t unWidth, uint32_t unHeight, const TextureCreateInfo& info) const;
    Texture* GetTextureLOD(Texture* pTexture, uint32_t unMipLevel) override;
    void UpdateTexture(Texture* pTexture, const void* pPixels, uint32_t unLayer = 0,
                       bool bFlipRows = false) override;
    void DestroyTexture(Texture*& pTexture) override;
    void SetTextureLayout(Texture* pTexture, ETextureLayout eLayout, EQueueMode eMode) override {
        TransitionTexture(pTexture, VkImageLayout(eLayout), eMode);
    }
    bool MapTexture(Texture* pTexture, uint32_t unMapArgument, void** ppData,
                    uint32_t* punRowPitch) override;
    bool UnmapTexture(Texture* pTexture, void** ppData) override;
    Texture* ImportTextureFromSharedHandle(uint64_t ulSharedHandle,
                                           vr::EColorSpace = vr::ColorSpace_Auto, uint32_t = 0,
                                           uint32_t = 0, const char* = nullptr) override;
    /// Equal requests give the same texture, which stays cached when its users have destroyed it.
    Texture* ImportTextureFromNativeTexture(void* pNativeTexture,
                                            vr::EColorSpace = vr::ColorSpace_Auto,
                                            uint32_t unMipLevel = 0,
                                            uint32_t unArraySlice = 0) override;
    /// The first call for an output in a frame acquires its image. EndFrame makes the image ready
    /// to present and signals its pPresentSemaphore.
    Texture* ImportTextureFromNativeRenderTarget(void* pOutputIndex) override;
    uint64_t GetTextureSharedHandle(Texture*) override { return 0; }
    void* GetNativeTexture(Texture* pTexture) override;
    bool TextureRequiresGammaConversion(Texture* pTexture, vr::EColorSpace eColorSpace) override;
    void ClearTexture(Texture* pTexture, const float* pflColor, bool bImmediate = false) override;
    void KeepTexture(Texture* pTexture) override;
    void SetRenderTargets(std::span<Texture* const> targets, Texture* pDepth,
                          const Viewport_t& viewport) override {
        m_renderTargets.Set(targets, pDepth, viewport);
    }
    /// Leaves the textures in the transfer layouts.
    void ResolveTexture(Texture* pSource, Texture* pDest, uint32_t unDestLayer = 0) override;
    /// Colour or depth, between textures of one format and sample count.
    void CopyTextureRegion(Texture* pDest, uint32_t unDestX, uint32_t unDestY, Texture* pSource,
                           uint32_t unSourceX, uint32_t unSourceY, uint32_t unWidth,
                           uint32_t unHeight) override;

    void ReleaseConstantBufferSharedResource(SharedResource*& p) override { p = nullptr; }
    void ReleaseTextureSharedResource(SharedResource*& p) override { p = nullptr; }
    void ReleaseGPUSemaphoreSharedResource(SharedResource*& p) override { p = nullptr; }
    void ReleaseGPUCountingSemaphoreSharedResource(SharedResource*& p) override { p = nullptr; }

    Sampler* CreateSampler(const SamplerDesc& desc) override;
    void DestroySampler(Sampler*& pSampler) override;
    RasterizerState* CreateRasterizerState(const RasterizerDesc& desc) override;
    void DestroyRasterizerState(RasterizerState*& pState) override { DeferDestroy(pState); }
    BlendState* CreateBlendState(const BlendDesc& desc) override;
    void DestroyBlendState(BlendState*& pState) override { DeferDestroy(pState); }
    DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& desc) override;
    void DestroyDepthStencilState(DepthStencilState*& pState) override { DeferDestroy(pState); }

    EventQuery* CreateEventQuery() override { return new VulkanVRRenderer::EventQuery; }
    void IssueEventQuery(EventQuery* pQuery) override;
    bool IsEventQueryDone(EventQuery* pQuery) override;
    void DestroyEventQuery(EventQuery*& pQuery) override { DeferDestroy(pQuery); }

    GPUSemaphore* CreateGPUSemaphore(bool bCounting, uint64_t* pulSharedHandle,
                                     bool bFromResourceManager) override;
    GPUSemaphore* ImportSemaphoreFromSharedHandle(uint64_t ulSharedHandle) override;
    void DestroyGPUSemaphore(GPUSemaphore*& pSemaphore) override { DeferDestroy(pSemaphore); }

    GPUCountingSemaphore* CreateGPUCountingSemaphore(uint64_t* pulSharedHandle,
                                                     uint32_t unTargetProcessId = 0) override;
    GPUCountingSemaphore*
    ImportGPUCountingSemaphoreFromSharedHandle(uint64_t ulSharedHandle) override;
    void DestroyGPUCountingSemaphore(GPUCountingSemaphore*& pSemaphore) override {
        DeferDestroy(pSemaphore);
    }
    bool Signal(GPUCountingSemaphore*, uint64_t, EQueueIndex = Queue_Graphics) override {
        return false;
    }
    bool Wait(GPUCountingSemaphore*, uint64_t, EQueueIndex = Queue_Graphics) override {
        return false;
    }

    void BeginFrame(int nFrame = 0) override;
    void Draw(const DrawDesc& desc, const char* pchName = nullptr) override;
    void Dispatch(const DispatchDesc& desc, const char* pchLabel = nullptr) override;
    void BeginEvent(const char* pchName) override;
    void EndEvent() override;
    void SetActiveQueue(EQueueIndex eQueue) override;
    void Flush(EQueueIndex eQueue = Queue_Graphics) override;
    void EndFrame(int nFrame = 0) override;

    void* GetNativeDevice(EQueueIndex eQueue = Queue_Graphics) override {
        return &m_queues.GetData(eQueue);
    }
    bool IsVulkan() const override { return true; }
    void SetUseDeferredContext(bool bUse) override { m_bDeferSubmission = bUse; }
    bool IsUsingDeferredContext() const override { return m_bDeferSubmission; }

private:
    using VulkanTexture = VulkanVRRenderer::Texture;
    using WrapperKey_t = std::tuple<NativeVulkanTexture_t, uint32_t, uint32_t>; ///< mip, layer

    template <class TResource>
    void DeferDestroy(TResource*& pResource) {
        m_queues.DeferDestroy(std::unique_ptr<TResource>(std::exchange(pResource, nullptr)));
    }

    void RecreateShaders() override;

    /// Logs when there is none; pchPurpose completes "No open command buffer for".
    bool HasCommandBuffer(const char* pchPurpose) const;
    void UpdateBuffer(const VulkanBuffer_t& buffer, uint32_t unOffset, uint32_t unSize,
                      const void* pData);

    /// Settles the texture's format for this device.
    VkImageCreateInfo DescribeTextureImage(VulkanTexture& texture) const;
    bool CreateView(VulkanTexture& texture, const char* pchName) const;
    Texture* CreateSubresourceTexture(const VulkanTexture& source, uint32_t unMipLevel,
                                      uint32_t unFirstLayer, uint32_t unLayerCount,
                                      const std::string& sName) const;
    void Retire(std::unique_ptr<VulkanTexture> pTexture);
    /// For a colour texture that is about to be used as anything but a render target.
    void ApplyPendingClear(VulkanTexture& texture);
    /// Readies the first layer of one texture to be read by a transfer, and a layer of the other to
    /// be written, in the transfer layouts.
    void PrepareTransfer(VulkanTexture& from, VulkanTexture& to, uint32_t unToLayer);
    void PrepareTextures(std::span<Texture* const> textures, bool bStorage);

    bool AcquireOutput(int32_t nOutput);
    VulkanTexture& GetOutputTexture(int32_t nOutput);
    void DestroyOutputTextures(int32_t nOutput);
    void FinishOutputs();

    // In this order, each is destroyed before what it uses.
    CVulkanDevice m_device;
    CVulkanDescriptorPools m_descriptorPools{m_device};
    CVulkanQueues m_queues{m_device};
    CVulkanTransferRing m_transferRing;
    std::map<WrapperKey_t, std::unique_ptr<VulkanTexture>> m_wrappers;
    std::map<uint64_t, std::unique_ptr<VulkanTexture>> m_outputTextures; ///< by image handle
    CVulkanRenderTargets m_renderTargets{m_device, m_queues};
    CVulkanPipelines m_pipelines{m_device, m_descriptorPools, m_queues};

    vr::IVRResources* m_pResources = nullptr;
    IVulkanOutputProvider* m_pOutputProvider = nullptr;
    std::map<int32_t, VulkanTexture*> m_acquiredOutputs; ///< this frame's, by output index
    VulkanVRRenderer::VertexBuffer* m_pBoundVertexBuffer = nullptr;
    uint32_t m_unBoundVertexStride = 0;
    bool m_bDeferSubmission = false;
};
