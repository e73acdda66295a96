// Start-up, frames, fixed-function state, synchronisation and drawing.

#include "vrcommon/vrrenderer/vulkan/vulkanvrrenderer.h"

#include "vrcommon/vrrenderer/framemarker.h"
#include "vrcore/assert.h"

using VulkanVRRenderer::Cast;

namespace {

// Records rendering work into the open command buffer of the current queue, and makes the
// samplers, fixed-function states, events and semaphores that go with it. Init must succeed before
// the rest is used. Draw and Dispatch take the same path: check the shaders and the command
// buffer, look up a pipeline, ready the textures, bind, then record. EndFrame finishes the
// outputs, flushes both queues and opens a buffer for the next frame, unless submission is
// deferred. Destroyed objects are handed to the queues, which hold them while the GPU may still
// use them.
VkSamplerAddressMode ToVulkan(EAddressMode eMode) {
    return eMode == AddressMode_Wrap     ? VK_SAMPLER_ADDRESS_MODE_REPEAT
           : eMode == AddressMode_Border ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER
                                         : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

// Makes no Vulkan object: the state is only a copy of its description, for pipeline lookup to read
// later. The caller owns it until the matching Destroy method takes it back.
template <class TState, class TDesc>
TState* CreateState(const TDesc& desc) {
    auto* pState = new TState;
    pState->desc = desc;
    return pState;
}

} // namespace

// The members release their Vulkan objects after this body has run, so the GPU must have finished
// with them by then. There is no device to wait for when Init was never called.
CVulkanVRRenderer::~CVulkanVRRenderer() {
    if (m_device.Get())
        m_device->vkDeviceWaitIdle(m_device.Get());
}

bool CVulkanVRRenderer::Init(const VulkanRendererDesc_t& desc) {
    LogInfo("Initializing CVulkanVRRenderer\n");
    const VulkanQueueData_t& graphics = desc.graphics;
    // The queue is tested first, so a missing one fails before the device is touched.
    if (!graphics.queue ||
        !m_device.Init(graphics.instance, graphics.physicalDevice, graphics.device)) {
        LogWithLevel(LogLevel_Error,
                     "CVulkanVRRenderer::Init - no Vulkan loader, device or queue\n");
        return false;
    }
    m_queues.SetQueues(graphics, desc.computeQueue, desc.unComputeQueueFamily);
    m_pResources = desc.pResources;
    m_pOutputProvider = desc.pOutputProvider;

    // Stops at the first step that fails. Having no resources skips the shaders and still counts
    // as success, and bSkipCommandBuffers leaves no buffer open, so draws and dispatches are then
    // dropped.
    return (!m_pResources || m_pipelines.LoadShaders(*m_pResources)) &&
           m_transferRing.Init(m_device) && (desc.bSkipCommandBuffers || m_queues.StartRecording());
}

// Pipelines are built from the shaders, so both are released together before the shaders are
// loaded again.
void CVulkanVRRenderer::RecreateShaders() {
    m_pipelines.ReleasePipelinesAndShaders();
    if (m_pResources)
        m_pipelines.LoadShaders(*m_pResources);
}

bool CVulkanVRRenderer::HasCommandBuffer(const char* pchPurpose) const {
    if (!GetCurrentCommandBuffer())
        LogWithLevel(LogLevel_Error, "No open command buffer for %s!\n", pchPurpose);
    return GetCurrentCommandBuffer();
}

void CVulkanVRRenderer::BeginCommandBuffer() {
    if (CVulkanCommandRing* pRing = m_queues.GetRing(m_queues.GetCurrent()))
        pRing->Begin();
}

void CVulkanVRRenderer::EndCommandBuffer() {
    if (CVulkanCommandRing* pRing = m_queues.GetRing(m_queues.GetCurrent()))
        pRing->End();
}

// Opens a buffer only if the queue has none, so switching back to a queue carries on with what was
// recorded there. The buffer of the queue being left stays open until a Flush.
void CVulkanVRRenderer::SetActiveQueue(EQueueIndex eQueue) {
    m_queues.SetCurrent(eQueue);
    if (!GetCurrentCommandBuffer())
        BeginCommandBuffer();
}

void CVulkanVRRenderer::Flush(EQueueIndex eQueue) {
    CVulkanCommandRing* pRing = m_queues.GetRing(eQueue);
    // A second Flush in a row does nothing, as the first leaves no buffer open.
    if (pRing && pRing->GetOpenCommandBuffer())
        pRing->End();
}

void CVulkanVRRenderer::BeginFrame(int) {
    // Forgetting last frame's outputs makes the next import of each one acquire a new image.
    m_acquiredOutputs.clear();
}

void CVulkanVRRenderer::EndFrame(int) {
    // With deferred submission the buffer stays open, and the next frame's commands follow in it.
    if (m_bDeferSubmission)
        return;
    // Comes before the flushes, while this frame's command buffer can still take the commands that
    // ready the images for presenting.
    FinishOutputs();
    Flush(Queue_Graphics);
    Flush(Queue_Compute);
    // Reopens the current queue alone; the other gets its buffer from SetActiveQueue.
    BeginCommandBuffer();
}

void CVulkanVRRenderer::BeginEvent(const char* pchName) {
    m_device.BeginLabel(GetCurrentCommandBuffer(), pchName);
}

void CVulkanVRRenderer::EndEvent() {
    m_device.EndLabel(GetCurrentCommandBuffer());
}

void CVulkanVRRenderer::InsertFrameEndMarker(VkCommandBuffer commandBuffer) {
    // Looked up once per process, so a later change to the environment has no effect.
    static const bool s_bEnabled = AreFrameEndMarkersEnabled();
    if (s_bEnabled)
        m_device.InsertLabel(commandBuffer, k_pchFrameEndMarker);
}

// Makes finished colour writes visible to later copies, resolves and clears. It does not cover
// shader reads, since the destination is the transfer stage alone.
void CVulkanVRRenderer::InsertRenderTargetBarrier() {
    m_queues.Barrier(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                     VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
}

IVRRenderer::Sampler* CVulkanVRRenderer::CreateSampler(const SamplerDesc& desc) {
    const bool bKnown = desc.eFilter <= Filter_Anisotropic;
    VR_ASSERT_MSG(bKnown, "Unhandled sampler filter type!");
    // If the assert returns, an unknown filter is treated like Filter_Point.
    const bool bLinear = bKnown && desc.eFilter != Filter_Point;
    const bool bAnisotropic = desc.eFilter == Filter_Anisotropic;

    auto pSampler = std::make_unique<VulkanVRRenderer::Sampler>();
    // Filter_Linear blends texels within one mip level but picks the nearest level; the known
    // filters beyond point and linear blend between levels too. So Filter_Anisotropic gives linear
    // for all three and k_unMaxAnisotropy, while Filter_Point gives nearest for all three and 1.0.
    pSampler->sampler = m_device.Create(
        m_device->vkCreateSampler, m_device->vkDestroySampler,
        {.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
         .magFilter = bLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST,
         .minFilter = bLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST,
         .mipmapMode = bLinear && desc.eFilter != Filter_Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                : VK_SAMPLER_MIPMAP_MODE_NEAREST,
         .addressModeU = ToVulkan(desc.eAddressU),
         .addressModeV = ToVulkan(desc.eAddressV),
         .addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT,
         .anisotropyEnable = bAnisotropic,
         .maxAnisotropy = bAnisotropic ? SamplerDesc::k_unMaxAnisotropy : 1.0f,
         .maxLod = desc.flMaxLOD,
         .borderColor = desc.eBorderColor == BorderColor_OpaqueBlack
                            ? VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK
                            : VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK});
    return pSampler->sampler ? pSampler.release() : nullptr;
}

void CVulkanVRRenderer::DestroySampler(Sampler*& pSampler) {
    // The handle has to be read first, because DeferDestroy sets the caller's pointer to null.
    if (const auto* pVulkan = Cast(pSampler))
        m_pipelines.Forget(pVulkan->sampler.get());
    DeferDestroy(pSampler);
}

IVRRenderer::RasterizerState* CVulkanVRRenderer::CreateRasterizerState(const RasterizerDesc& desc) {
    return CreateState<VulkanVRRenderer::RasterizerState>(desc);
}

IVRRenderer::BlendState* CVulkanVRRenderer::CreateBlendState(const BlendDesc& desc) {
    return CreateState<VulkanVRRenderer::BlendState>(desc);
}

IVRRenderer::DepthStencilState*
CVulkanVRRenderer::CreateDepthStencilState(const DepthStencilDesc& desc) {
    return CreateState<VulkanVRRenderer::DepthStencilState>(desc);
}

void CVulkanVRRenderer::IssueEventQuery(EventQuery* pQuery) {
    auto* pVulkan = Cast(pQuery);
    if (!pVulkan || !HasCommandBuffer("an event query"))
        return;

    // An earlier mark that the GPU has yet to pass would set a reused event too soon.
    m_queues.DeferDestroy(std::move(pVulkan->event));
    pVulkan->event = m_device.Create(m_device->vkCreateEvent, m_device->vkDestroyEvent,
                                     {.sType = VK_STRUCTURE_TYPE_EVENT_CREATE_INFO});
    // The event is set once the commands recorded before it have finished in every stage. If it
    // could not be created it stays null, which IsEventQueryDone reports as done.
    if (pVulkan->event)
        m_device->vkCmdSetEvent(GetCurrentCommandBuffer(), pVulkan->event.get(),
                                VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
}

bool CVulkanVRRenderer::IsEventQueryDone(EventQuery* pQuery) {
    // A query that can never finish counts as done, or its caller would poll for ever.
    const auto* pVulkan = Cast(pQuery);
    // Compares with the reset status rather than the set one, so an error such as a lost device
    // also ends the polling. A query that was never issued has no event and is done as well.
    return !pVulkan || !pVulkan->event ||
           m_device->vkGetEventStatus(m_device.Get(), pVulkan->event.get()) != VK_EVENT_RESET;
}

IVRRenderer::GPUSemaphore* CVulkanVRRenderer::CreateGPUSemaphore(bool bCounting,
                                                                 uint64_t* pulSharedHandle,
                                                                 bool bFromResourceManager) {
    VR_ASSERT_MSG(!bCounting || bFromResourceManager,
                  "bCounting should only ever come from the resource manager - use "
                  "CreateGPUCountingSemaphore instead");
    // Asking for a shared handle fails whatever the semaphore's kind, and leaves the handle
    // unwritten; bFromResourceManager only chooses the message.
    if (pulSharedHandle) {
        LogWithLevel(
            LogLevel_Error,
            bFromResourceManager
                ? "CVulkanVRRenderer::CreateSemaphore - Failed to allocate shared resource\n"
                : "CVulkanVRRenderer::CreateGPUSemaphore - Failed to allocate shared semaphore\n");
        return nullptr;
    }

    // Chained in only for a counting semaphore, which then starts at 0; without it Vulkan makes a
    // binary one.
    const VkSemaphoreTypeCreateInfo timeline{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO,
                                             .semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE};
    auto pSemaphore = std::make_unique<VulkanVRRenderer::GPUSemaphore>();
    pSemaphore->semaphore =
        m_device.Create(m_device->vkCreateSemaphore, m_device->vkDestroySemaphore,
                        {.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO,
                         .pNext = bCounting ? &timeline : nullptr});
    return pSemaphore->semaphore ? pSemaphore.release() : nullptr;
}

IVRRenderer::GPUSemaphore* CVulkanVRRenderer::ImportSemaphoreFromSharedHandle(uint64_t) {
    LogWithLevel(LogLevel_Error, "VulkanVRRenderer::ImportSemaphoreFromSharedHandle - Failed to "
                                 "allocate shared semaphore.\n");
    return nullptr;
}

IVRRenderer::GPUCountingSemaphore*
CVulkanVRRenderer::CreateGPUCountingSemaphore(uint64_t* pulSharedHandle, uint32_t) {
    // The object has no Vulkan semaphore made for it here, as Signal and Wait just return false in
    // this renderer.
    if (!pulSharedHandle)
        return new VulkanVRRenderer::GPUCountingSemaphore;
    LogWithLevel(LogLevel_Error, "CVulkanVRRenderer::CreateGPUCountingSemaphore - Failed to "
                                 "allocate counting shared resource\n");
    return nullptr;
}

IVRRenderer::GPUCountingSemaphore*
CVulkanVRRenderer::ImportGPUCountingSemaphoreFromSharedHandle(uint64_t) {
    LogWithLevel(LogLevel_Error, "VulkanVRRenderer::ImportGPUCountingSemaphoreFromSharedHandle - "
                                 "Failed to allocate shared semaphore.\n");
    return nullptr;
}

void CVulkanVRRenderer::PrepareTextures(std::span<Texture* const> textures, bool bStorage) {
    for (Texture* pBase : textures) {
        if (VulkanTexture* pTexture = Cast(pBase)) {
            // Comes before the transition, so that the shader reads the cleared contents.
            ApplyPendingClear(*pTexture);
            // Staying in the general layout says nothing about earlier writes being done.
            const VkImageLayout eLayout =
                bStorage ? VK_IMAGE_LAYOUT_GENERAL : pTexture->eSampledLayout;
            m_queues.Transition(*pTexture, eLayout, eLayout == VK_IMAGE_LAYOUT_GENERAL);
        }
    }
}

void CVulkanVRRenderer::Draw(const DrawDesc& desc, const char* pchName) {
    if (!HasValidShaders(desc) || !HasCommandBuffer("drawing"))
        return;
    // The vertex buffer and its stride carry over: a draw that names none uses those of an earlier
    // draw.
    if (desc.pVertexBuffer) {
        m_pBoundVertexBuffer = Cast(desc.pVertexBuffer);
        m_unBoundVertexStride = desc.unVertexStride;
    }
    // Without a vertex buffer there is no pass, and without a pass no pipeline, so the draw ends
    // before anything is recorded.
    const auto pass = m_pBoundVertexBuffer ? m_renderTargets.GetPass() : std::nullopt;
    const auto* pPipeline = pass ? m_pipelines.Get(desc, m_unBoundVertexStride, *pass) : nullptr;
    if (!pPipeline)
        return;

    if (pchName)
        BeginEvent(pchName);
    // Must precede BeginPass, since layout transitions and clears of sampled textures cannot be
    // recorded inside the pass.
    PrepareTextures(desc.pTextures, false);
    m_renderTargets.BeginPass(*pass);
    m_pipelines.Bind(*pPipeline);

    const VkCommandBuffer commandBuffer = GetCurrentCommandBuffer();
    const VkBuffer vertices = m_pBoundVertexBuffer->buffer.get();
    const VkDeviceSize ulOffset = 0;
    m_device->vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertices, &ulOffset);
    // Offsets count indices, not bytes: with 16-bit indices, unFirstIndex 12 and unCount 6 read
    // bytes 24 to 35. Without an index buffer unFirstIndex is ignored and drawing starts at vertex
    // 0.
    if (const auto* pIndices = Cast(desc.pIndexBuffer)) {
        m_device->vkCmdBindIndexBuffer(commandBuffer, pIndices->buffer.get(), 0,
                                       desc.b32BitIndices ? VK_INDEX_TYPE_UINT32
                                                          : VK_INDEX_TYPE_UINT16);
        m_device->vkCmdDrawIndexed(commandBuffer, desc.unCount, 1, desc.unFirstIndex, 0, 0);
    } else {
        m_device->vkCmdDraw(commandBuffer, desc.unCount, 1, 0, 0);
    }
    m_renderTargets.EndPass();

    // Returns wrapped native images to the layout that their owner expects after a draw, once the
    // pass has ended.
    for (Texture* pBase : desc.pTextures) {
        if (VulkanTexture* pTexture = Cast(pBase); pTexture && pTexture->bWrapsNativeImage)
            m_queues.Transition(*pTexture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    }
    if (pchName)
        EndEvent();
}

void CVulkanVRRenderer::Dispatch(const DispatchDesc& desc, const char* pchLabel) {
    if (!HasValidShaders(desc) || !HasCommandBuffer("dispatching"))
        return;
    const auto* pPipeline = m_pipelines.Get(desc);
    if (!pPipeline)
        return;

    // A single label, not a region, so no EndEvent is needed.
    if (pchLabel)
        m_device.InsertLabel(GetCurrentCommandBuffer(), pchLabel);
    PrepareTextures(desc.pTextures, false);
    // Storage textures go to the general layout with a forced barrier, so one dispatch sees what
    // the dispatch before it wrote.
    PrepareTextures(desc.pUAVTextures, true);
    m_pipelines.Bind(*pPipeline);
    m_device->vkCmdDispatch(GetCurrentCommandBuffer(), desc.unGroupsX, desc.unGroupsY,
                            desc.unGroupsZ);
}
