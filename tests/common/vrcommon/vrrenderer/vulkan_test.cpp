/*
 * Drives a Vulkan renderer through uploads, draws, layout transitions, imports and refusals, and
 * checks what comes back. Results are read as pixels or bytes, while a refusal shows in the return
 * value or in m_log. Several tests hold GPU work back or let frames pass on purpose, since they
 * are about when a resource is let go or used again. The VulkanHelpers tests at the end need no
 * renderer and check plain functions.
 */
#include "rendererfixture.h"

#include "vrcommon/vrrenderer/vulkan/vulkanextensions.h"
#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

using testing::Each;
using testing::ElementsAre;

// The loop below switches between these two layouts, so each transition of a single layer in it is
// a real change.
constexpr VkImageLayout k_eAttachment = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout k_eSource = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;

TEST_F(VulkanRenderer, TracksTheLayoutOfEachLayer) {
    const auto array = CreateTexture(2, 2, {.unArraySize = 2, .flags = {.bRenderable = true}});

    // As a swapchain image is acquired and released, for more submissions than there are buffers.
    for (int nFrame = 0; nFrame < 15; ++nFrame) {
        for (const VkImageLayout eLayout : {k_eAttachment, k_eSource}) {
            // Flush leaves no command buffer open, as the check after the loop shows, so each of
            // the 30 submissions (15 frames of 2 layouts) makes the queue active first.
            m_renderer.SetActiveQueue(Queue_Graphics);
            EXPECT_TRUE(m_pVulkan->TransitionTextureLayer(array, 0, eLayout));
            EXPECT_TRUE(m_pVulkan->TransitionTextureLayer(array, 1, eLayout));
            // Both layers have reached eLayout one by one, so the call for the whole array finds
            // nothing left to change and returns false.
            EXPECT_FALSE(m_pVulkan->TransitionTexture(array, eLayout));
            m_renderer.Flush();
        }
    }

    EXPECT_FALSE(m_pVulkan->TransitionTexture(array, k_eAttachment));
    EXPECT_TRUE(m_log.Contains("No open command buffer for layout transition"));
    m_renderer.SetActiveQueue(Queue_Compute);
    EXPECT_FALSE(m_pVulkan->TransitionTexture(array, k_eAttachment, EQueueMode(2)));
    EXPECT_TRUE(m_log.Contains("Invalid target queue mode during image transition: 2"));
    EXPECT_FALSE(m_pVulkan->TransitionTextureLayer(array, 2, k_eAttachment));
    // The array is still in k_eSource, since the refused calls moved nothing, so the true result
    // comes from the extra arguments and not from a change of layout.
    EXPECT_TRUE(m_pVulkan->TransitionTexture(array, k_eSource, QueueMode_Graphics, true));
    WaitForGpu();
}

TEST_F(VulkanRenderer, KeepsADestroyedTextureUntilTheSubmittedWorkIsDone) {
    const VkDevice device = m_application->GetQueue().device;
    const VkEventCreateInfo info{VK_STRUCTURE_TYPE_EVENT_CREATE_INFO};
    // The event starts unsignaled, and the wait recorded ahead of the draw holds that draw on the
    // GPU until the host sets it.
    VkEvent gate;
    (*m_application)->vkCreateEvent(device, &info, nullptr, &gate);

    const auto target = CreateTarget(1, 1);
    auto image = CreateTexture(1, 1, {}, {k_green});
    // A weak pointer shows when the renderer drops the image without keeping it alive itself.
    const std::weak_ptr pImage = image->AsVulkan()->pImage;
    WaitForGpu();
    (*m_application)
        ->vkCmdWaitEvents(m_pVulkan->GetCurrentCommandBuffer(), 1, &gate,
                          VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
                          nullptr, 0, nullptr, 0, nullptr);
    Bind(target);
    Draw({.pTexture = image});
    m_renderer.Flush();
    image.Reset();

    // Frames alone must not free the image: ten of them end while the draw that samples it is
    // still held by the gate.
    for (int i = 0; i < 10; ++i)
        m_renderer.EndFrame();
    EXPECT_FALSE(pImage.expired());
    (*m_application)->vkSetEvent(device, gate);
    for (int i = 0; i < 2; ++i)
        m_renderer.EndFrame();
    EXPECT_TRUE(pImage.expired());
    EXPECT_THAT(Read(target), ElementsAre(k_green));
    (*m_application)->vkDestroyEvent(device, gate, nullptr);
}

TEST_F(VulkanRenderer, UploadsSurviveTheRingWrapping) {
    // 33 << 20 is 33 MiB, so the eight vertex uploads push 264 MiB through the ring, and the small
    // uploads made before them must not be overwritten.
    constexpr uint32_t k_unChunk = 33 << 20;
    const COwnedConstantBuffer small(m_renderer, m_renderer.CreateConstantBuffer(8));
    const COwnedVertexBuffer large(m_renderer, m_renderer.CreateVertexBuffer(k_unChunk));
    const std::vector<uint8_t> filler(k_unChunk, 0xEE);

    // These pass through the ring's start, and are not yet submitted when it comes round.
    m_renderer.UpdateConstantBuffer(small, "........");
    // Six bytes go to offset 1, so the dots at offsets 0 and 7 stay.
    m_renderer.UpdateConstantBufferRegion(small, "abcdef", 1, 6);
    const auto texture = CreateTexture(1, 2);
    // The last argument turns the rows over: red above blue is read back as blue above red.
    m_renderer.UpdateTexture(texture, Pixels{k_red, k_blue}.data(), 0, true);
    for (int i = 0; i < 8; ++i)
        m_renderer.UpdateVertexBuffer(large, filler.data());

    EXPECT_TRUE(m_log.Contains("Ring Buffer Wrapped!"));
    EXPECT_THAT(ReadBytes(small), ElementsAre('.', 'a', 'b', 'c', 'd', 'e', 'f', '.'));
    EXPECT_THAT(Read(texture), ElementsAre(k_blue, k_red));

    // UINT32_MAX + 2 is 1 in 32 bits, so a range check that adds the two without care would take
    // this for a copy inside the 8 bytes.
    m_renderer.CopyConstantBufferRegion(small, small, UINT32_MAX, 0, 2);
    EXPECT_TRUE(m_log.Contains("exceeds source size (8)"));
}

TEST_F(VulkanRenderer, DrawsWithMoreTexturesThanOneDescriptorPoolHolds) {
    const auto target = CreateTarget(1, 1);
    Bind(target);
    // Holds each texture until the target is read, so that 210 different ones are in use together.
    std::vector<COwnedTexture> textures;
    for (int i = 0; i < 210; ++i) {
        // Each draw adds 1 to red, so 210 means that no draw was lost or repeated; the sum stays
        // below 255, where an 8-bit channel would saturate.
        textures.push_back(CreateTexture(1, 1, {}, {{1, 0, 0, 0}}));
        Draw({.pTexture = textures.back(), .blend = {true, BlendFactor_One, BlendFactor_One}});
    }
    EXPECT_THAT(Read(target), ElementsAre(Pixel_t{210, 0, 0, 0}));
}

TEST_F(VulkanRenderer, WrapsANativeImageOnce) {
    const auto texture = CreateTarget(1, 1);
    IVRRenderer::Texture* pFirst =
        m_renderer.ImportTextureFromNativeTexture(GetImportable(texture));
    // DestroyTexture sets the caller's pointer to null, so the address is kept here, for
    // comparison only.
    IVRRenderer::Texture* const pWrapper = pFirst;
    m_renderer.DestroyTexture(pFirst);
    EXPECT_EQ(pFirst, nullptr);
    EXPECT_EQ(m_renderer.ImportTextureFromNativeTexture(GetImportable(texture)), pWrapper);
}

TEST_F(VulkanRenderer, MapsALinearTextureOnceAtATime) {
    const auto texture = CreateTexture(2, 2, {.flags = {.bCPURead = true}}, Pixels(4, k_blue));
    WaitForGpu();
    void *pData = nullptr, *pAgain = nullptr;
    uint32_t unPitch = 0;
    ASSERT_TRUE(m_renderer.MapTexture(texture, 1, &pData, &unPitch));
    // The second row starts unPitch bytes in, which may be more than the two pixels of a row take.
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(pData) + unPitch, &k_blue, sizeof(k_blue)), 0);
    // A pointer of its own keeps this refused call away from pData, which UnmapTexture still
    // needs.
    EXPECT_FALSE(m_renderer.MapTexture(texture, 0, &pAgain, &unPitch));
    EXPECT_TRUE(m_renderer.UnmapTexture(texture, &pData));
    EXPECT_FALSE(m_renderer.UnmapTexture(texture, &pData));
    EXPECT_FALSE(m_renderer.MapTexture(CreateTexture(1, 1), 0, &pData, &unPitch));
}

TEST_F(VulkanRenderer, RefusesSharingAndTheOtherRenderersObjects) {
    uint64_t ulHandle = 0;
    EXPECT_FALSE(CreateTexture(1, 1, {.flags = {.bShareable = true}}));
    // Passing a place for a handle is what asks for sharing; without one, the ring test gets its
    // constant buffer.
    EXPECT_EQ(m_renderer.CreateConstantBuffer(16, &ulHandle), nullptr);
    EXPECT_EQ(m_renderer.CreateGPUCountingSemaphore(&ulHandle), nullptr);

    // The shared base type lets this object through the compiler, so the renderer has to recognise
    // it at run time before using it as its own.
    D3D11VRRenderer::Texture foreign;
    m_renderer.ClearTexture(&foreign, nullptr, true);
    EXPECT_TRUE(m_log.Contains("This is not a Vulkan object"));
}

TEST_F(VulkanRenderer, AcquiresAnOutputOnceInAFrameAndSignalsWhenItIsDrawn) {
    /// A swap chain of one image, whose presentation is a wait for the drawing.
    struct Provider_t final : IVulkanOutputProvider {
        const support::CVulkanApplication* pApplication;
        const VulkanVRRenderer::Texture* pImage;
        int nAcquired = 0;

        // Submits no commands, only semaphore work. A null semaphore makes its comparison false
        // and so its count 0, and Vulkan then ignores the array pointer beside it.
        void Submit(VkSemaphore wait, VkSemaphore signal) {
            const VkPipelineStageFlags unStages = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
            const VkSubmitInfo info{VK_STRUCTURE_TYPE_SUBMIT_INFO,
                                    nullptr,
                                    wait != nullptr,
                                    &wait,
                                    &unStages,
                                    0,
                                    nullptr,
                                    signal != nullptr,
                                    &signal};
            (*pApplication)->vkQueueSubmit(pApplication->GetQueue().queue, 1, &info, nullptr);
        }
        // An empty submission signals the semaphore, as a presentation engine would once the image
        // is free. The count is at least 1 after the increment, so the result is true.
        bool AcquireNextImage(int32_t, VkSemaphore semaphore) override {
            Submit(nullptr, semaphore);
            return ++nAcquired;
        }
        Image_t GetCurrentImage(int32_t) override {
            return {1, pImage->pImage->image, pImage->view, pImage->pImage->eFormat, {1, 1}};
        }
    } provider;
    const auto image = CreateTexture(1, 1, {.flags = {.bRenderable = true}});
    provider.pApplication = &*m_application;
    provider.pImage = image->AsVulkan();

    CVulkanVRRenderer renderer;
    ASSERT_TRUE(
        renderer.Init({.graphics = m_application->GetQueue(), .pOutputProvider = &provider}));
    // The output's number travels in the pointer's own value; there is no object behind it.
    void* const pOutput = reinterpret_cast<void*>(IVulkanOutputProvider::k_nPrimaryOutput);
    for (int nFrame = 1; nFrame <= 2; ++nFrame) {
        renderer.BeginFrame();
        IVRRenderer::Texture* pTexture = renderer.ImportTextureFromNativeRenderTarget(pOutput);
        EXPECT_EQ(renderer.ImportTextureFromNativeRenderTarget(pOutput), pTexture);
        EXPECT_EQ(provider.nAcquired, nFrame);
        renderer.ClearTexture(pTexture, ToColor(k_green).data());
        renderer.EndFrame();
        // Takes the signal that the frame's drawing gives. A binary semaphore has to be waited on
        // before it is signaled again, so the second frame depends on this too.
        provider.Submit(pTexture->AsVulkan()->pPresentSemaphore->semaphore.get(), nullptr);
    }
    // The fixture's renderer tracks layouts for itself and did not see the other renderer's
    // transitions. Without the layout that the image was really left in, Read would start its
    // transition from a wrong one.
    image->AsVulkan()->GetState() = {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR};
    EXPECT_THAT(Read(image), ElementsAre(k_green));
}

TEST_F(VulkanRenderer, NamesTheExtensionsThatSharingNeeds) {
    const VkPhysicalDevice device = m_application->GetQueue().physicalDevice;
    // The stale entry has to be gone afterwards, or the subset check fails: the function replaces
    // the list and does not append to it.
    std::vector<std::string> unchecked{"stale"}, checked;
    EXPECT_TRUE(GetVulkanDeviceExtensionsToEnable(nullptr, unchecked));
    EXPECT_TRUE(GetVulkanDeviceExtensionsToEnable(device, checked));
    EXPECT_THAT(unchecked, testing::IsSubsetOf(checked));
    EXPECT_TRUE(IsVulkanDeviceExtensionSupported(device, "VK_KHR_external_memory_fd"));
    // Names are compared whole and by case: a mere prefix of a supported name does not count, nor
    // does a lower-case spelling.
    EXPECT_FALSE(IsVulkanDeviceExtensionSupported(device, "VK_KHR_external_mem"));
    EXPECT_FALSE(IsVulkanInstanceExtensionSupported("vk_khr_surface"));
}

TEST(VulkanHelpers, FormatsThatOneSideLacksFallBack) {
    EXPECT_EQ(TextureFormatToVkFormat(TextureFormat_YUY2), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(VkFormatToTextureFormat(VK_FORMAT_UNDEFINED), TextureFormat_R8G8B8A8);

    // Each format stands beside the DXGI_FORMAT number expected for it; 0 is DXGI_FORMAT_UNKNOWN,
    // for formats that are not translated.
    const std::pair<VkFormat, uint32_t> shareable[] = {{VK_FORMAT_B8G8R8A8_SRGB, 91},
                                                       {VK_FORMAT_A2B10G10R10_UNORM_PACK32, 24},
                                                       {VK_FORMAT_D32_SFLOAT_S8_UINT, 20},
                                                       {VK_FORMAT_R8_UNORM, 0},
                                                       {VK_FORMAT_R8G8B8A8_SNORM, 0}};
    for (const auto& [eFormat, unDXGI] : shareable)
        EXPECT_EQ(uint32_t(VkFormatToDXGIFormat(eFormat)), unDXGI);
}

TEST(VulkanHelpers, ChainsKeepTheirOrder) {
    // second already leads to third, so appending last has to walk to the end: head, second,
    // third, last. Linking it directly behind head would lose the other two.
    VkSubmitInfo head{}, third{}, second{.pNext = &third}, last{};
    VkAppendToPNextChain(&head.pNext, &second);
    VkAppendToPNextChain(&head.pNext, &last);
    EXPECT_EQ(head.pNext, &second);
    EXPECT_EQ(third.pNext, &last);
}

} // namespace
