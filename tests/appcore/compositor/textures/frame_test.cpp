/*
 * Checks how texture bounds become pixel rectangles, and how the shared texture manager hands
 * frames from an application to a compositor on another device. The tests play both sides: the
 * manager takes and releases the keyed mutex for the application, and the compositor opens the
 * same sync texture by its handle. By stalling one side, they show what the other can see at that
 * moment. Frame information travels the other way, from a buffer of the compositor through copies
 * made by the manager.
 */
#include "sharedtextures.h"

#include "vrcommon/math/texturebounds.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace {

TEST(TextureBounds, GiveTheSmallestRectangleThatCoversThem) {
    const struct {
        vr::VRTextureBounds_t bounds;
        uint32_t unWidth;
        TextureRect_t rect;
    } cases[] = {
        {{0.25f, 0, 0.5f, 1}, 1001, {250, 0, 501, 10}},
        {{0.5f, 1, 0.25f, 0}, 1001, {250, 0, 501, 10}},
        {{-3, -3, 3, 0.31f}, 1000, {0, 0, 1000, 4}},
        {{NAN, 0, 1, 1}, 8, {0, 0, 8, 10}},
    };
    for (const auto& [bounds, unWidth, rect] : cases)
        EXPECT_EQ(TextureBoundsToRect(bounds, unWidth, 10), rect);

    constexpr uint32_t k_unWidth = 1511;
    // The products are rounded floats that may fall just beside a whole pixel. Rounding them
    // outwards without any tolerance could then take in a neighbouring pixel.
    for (uint32_t x = 0; x < k_unWidth; ++x) {
        const float flPixel = 1.0f / k_unWidth;
        ASSERT_EQ(TextureBoundsToRect({x * flPixel, 0, (x + 1) * flPixel, 1}, k_unWidth, 1),
                  (TextureRect_t{x, 0, x + 1, 1}));
    }
}

TEST_F(SharedTextures, AVulkanFrameIsAnnouncedOnlyWhenItsCopyHasRun) {
    Submission_t submission = Draw(EApi::Vulkan);
    Prepare(submission);
    m_manager.BeginFrameTiming();
    m_manager.MarkTimingEvent(ETimingEvent::Begin);
    m_manager.FinishVulkanFrame();

    // The application's queue stalls, as on a slow frame.
    const support::CVulkanApplication& vk = Vulkan();
    const VkDevice device = vk.GetQueue().device;
    const VkEventCreateInfo info{VK_STRUCTURE_TYPE_EVENT_CREATE_INFO};
    VkEvent event;
    vk->vkCreateEvent(device, &info, nullptr, &event);
    support::CApplicationCommands work(vk);
    // The wait keeps the queue from finishing later work until the host sets the event, so the
    // frame submitted below stays pending as long as the test wants.
    work.Submit([&](VkCommandBuffer commands) {
        vk->vkCmdWaitEvents(commands, 1, &event, VK_PIPELINE_STAGE_HOST_BIT,
                            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, nullptr, 0, nullptr, 0, nullptr);
    });

    // The index must be the set index given to Prepare below, because the entry read back at the
    // end is looked up by it.
    SceneTextureFrame_t frame{.unFrameId = 77, .unIndex = 2};
    frame.eyes[1] = {.xfEyeToWorld = {{{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}}},
                     .bounds = {0.25f, 1, 0.75f, 0}};
    Prepare(submission, {.unSetIndex = 2});
    m_manager.MarkTimingEvent(ETimingEvent::Submit);
    m_manager.SetSceneTextureIndex(frame);
    m_manager.MarkTimingEvent(ETimingEvent::End);
    m_manager.EndFrameTiming();
    m_manager.Flush();
    m_manager.ReleaseSync();

    const auto pSync = m_pCompositor->OpenSharedTexture(m_manager.GetSyncTextureHandle());
    const auto pIndex = m_pCompositor->OpenSharedBuffer(m_manager.GetTextureIndexHandle());
    const auto readIndex = [&] {
        SceneTextureIndexConstantBuffer_t block;
        std::memcpy(&block, support::ReadBytes(*pIndex).data(), sizeof(block));
        return block;
    };
    // ReleaseSync has returned, but the mutex is not free yet, because its release comes after the
    // stalled work on the queue. The index still has its old value for the same reason.
    EXPECT_EQ(pSync->GetKeyedMutex()->AcquireSync(0, std::chrono::milliseconds(50)),
              gpu::EResult::Timeout);
    EXPECT_EQ(readIndex().unCurrentIndex, 0u);

    vk->vkSetEvent(device, event);
    EXPECT_TRUE(Arrives(submission));
    const SceneTextureIndexConstantBuffer_t block = readIndex();
    EXPECT_EQ(block.unCurrentIndex, 2u);
    EXPECT_EQ(block.entries[2].unFrameId, 77u);
    const auto& eye = block.entries[2].eyes[1];
    // The translation sits in the last row here, while the frame gave it as the last column. The y
    // value 6 therefore moves from [1][3] to [3][1], and the inverse matrix has -6 there.
    EXPECT_EQ(eye.matEyeToWorld.m[3][1], 6);
    EXPECT_EQ(eye.matWorldToEye.m[3][1], -6);
    EXPECT_EQ(eye.matParameters.m[2][2], 0.25f);

    float rflGpuMs[2];
    m_manager.GetFrameTiming(rflGpuMs);
    EXPECT_GT(rflGpuMs[0], 0.0f);
    // An event must not be destroyed while submitted commands still use it.
    work.Wait();
    vk->vkDestroyEvent(device, event, nullptr);
}

TEST_F(SharedTextures, ACompositorThatHangsHoldingTheMutexHoldsNoFrameForEver) {
    Submission_t submission = Draw(EApi::D3D11);
    Prepare(submission);
    m_manager.ReleaseSync();
    const auto pSync = m_pCompositor->OpenSharedTexture(m_manager.GetSyncTextureHandle());
    gpu::IKeyedMutex& compositorMutex = *pSync->GetKeyedMutex();
    ASSERT_EQ(compositorMutex.AcquireSync(0, support::k_patience), gpu::EResult::Ok);

    // Both ways of taking the mutex give up, and the frame goes on without it.
    std::atomic<bool> bEnded = false;
    // The frame runs on its own thread, so that a wait without end shows as a failed expectation
    // and does not block the test run.
    std::thread frame([&] {
        m_manager.AcquireSync();
        m_manager.ReleaseSync();
        m_manager.AcquireSyncOnGpu();
        m_manager.ReleaseSync();
        bEnded = true;
    });
    const bool bFrameEnded = support::WaitFor([&] { return bEnded.load(); });
    // Destroying a thread that is still joinable would end the process, so a hanging one is
    // detached before the assertion leaves the test.
    bFrameEnded ? frame.join() : frame.detach();
    ASSERT_TRUE(bFrameEnded);

    // Once the compositor lets go, the application holds the mutex as before.
    compositorMutex.ReleaseSync(0);
    // The timeout shows that the application really holds the mutex again after its failed
    // attempts, and the acquire after it that one release is enough to free it.
    m_manager.AcquireSync();
    EXPECT_EQ(compositorMutex.AcquireSync(0, std::chrono::milliseconds(50)), gpu::EResult::Timeout);
    m_manager.ReleaseSync();
    EXPECT_EQ(compositorMutex.AcquireSync(0, support::k_patience), gpu::EResult::Ok);
    compositorMutex.ReleaseSync(0);
}

TEST_F(SharedTextures, FrameInformationIsReadOneFrameLate) {
    std::array<std::byte, CSceneMixerSharedTextures::k_unFrameInfoSize> info{};
    const auto pInfo =
        m_pCompositor->CreateBuffer({.unSize = sizeof(info), .unMiscFlags = gpu::Misc_Shared});
    m_manager.CopyFrameInfo(pInfo->GetSharedHandle(), true);
    // No sync texture has been touched yet, so there is no copy to read.
    EXPECT_FALSE(m_manager.ReadFrameInfo(info, true));

    m_manager.TouchSyncTexture(Draw(EApi::D3D11).texture.pHandle);
    for (const std::byte value : {std::byte{1}, std::byte{2}}) {
        info.fill(value);
        m_pCompositor->GetImmediateContext().UpdateBuffer(*pInfo, 0, info);
        // The value must have reached the buffer before the application's device copies it.
        m_pCompositor->GetImmediateContext().WaitForIdle();
        m_manager.CopyFrameInfo(pInfo->GetSharedHandle(), true);
        ASSERT_TRUE(m_manager.ReadFrameInfo(info, true));
        EXPECT_EQ(info.back(), value);
    }
    // A handle of 0 adds no copy, so the newest is still 2. Reading with false gives the copy
    // before the newest, which is 1.
    m_manager.CopyFrameInfo(0, true);
    ASSERT_TRUE(m_manager.ReadFrameInfo(info, false));
    EXPECT_EQ(info.back(), std::byte{1});
}

// A frame that an application begins and never submits, such as one begun twice, leaves the one
// before as the last completed frame's copy: its read needs no wait, also while the copy of the
// frame that was never submitted waits for the mutex that the compositor still holds.
TEST_F(SharedTextures, AFrameBegunAndNeverSubmittedLeavesTheCompletedFramesInformation) {
    std::array<std::byte, CSceneMixerSharedTextures::k_unFrameInfoSize> info{};
    const auto pInfo =
        m_pCompositor->CreateBuffer({.unSize = sizeof(info), .unMiscFlags = gpu::Misc_Shared});
    m_manager.TouchSyncTexture(Draw(EApi::D3D11).texture.pHandle);
    const auto Publish = [&](std::byte value) {
        info.fill(value);
        m_pCompositor->GetImmediateContext().UpdateBuffer(*pInfo, 0, info);
        m_pCompositor->GetImmediateContext().WaitForIdle();
    };
    Publish(std::byte{1});
    m_manager.CopyFrameInfo(pInfo->GetSharedHandle(), true);
    m_manager.Flush();
    m_manager.ReleaseSync();
    const auto pSync = m_pCompositor->OpenSharedTexture(m_manager.GetSyncTextureHandle());
    gpu::IKeyedMutex& compositorMutex = *pSync->GetKeyedMutex();
    ASSERT_EQ(compositorMutex.AcquireSync(0, support::k_patience), gpu::EResult::Ok);

    // The compositor composes, and the application's next frames wait for the mutex on the GPU.
    m_manager.AcquireSyncOnGpu();
    Publish(std::byte{2});
    m_manager.CopyFrameInfo(pInfo->GetSharedHandle(), true);
    m_manager.Flush();
    Publish(std::byte{3});
    // The flag is false here because the frame before, with the value 2, was never submitted.
    m_manager.CopyFrameInfo(pInfo->GetSharedHandle(), false);
    m_manager.Flush();
    // The result is kept and checked after the release, so that a failed read does not leave the
    // test with the mutex held. The array held 3 before this call, so a 1 can have come from the
    // read alone.
    const bool bRead = m_manager.ReadFrameInfo(info, false);
    compositorMutex.ReleaseSync(0);
    ASSERT_TRUE(bRead);
    EXPECT_EQ(info.back(), std::byte{1});
    m_manager.ReleaseSync();
}

TEST_F(SharedTextures, VulkanExtensionListsAreCutToFit) {
    char text[512];
    const VkPhysicalDevice physicalDevice = Vulkan().GetQueue().physicalDevice;
    // Without a buffer the call returns the size needed, including the terminating zero.
    const uint32_t unSize = m_manager.GetVulkanDeviceExtensionsRequired(physicalDevice, nullptr, 0);
    EXPECT_EQ(m_manager.GetVulkanDeviceExtensionsRequired(physicalDevice, text, unSize), unSize);
    EXPECT_EQ(std::strlen(text) + 1, unSize);
    // The leading space shows that the name follows another one in the list.
    EXPECT_TRUE(std::strstr(text, " VK_KHR_external_memory_fd"));

    // Seven bytes hold six characters and the terminator, and the return value is still the full
    // size.
    EXPECT_GT(m_manager.GetVulkanInstanceExtensionsRequired(text, 7), 7u);
    EXPECT_STREQ(text, "VK_KHR");
}

} // namespace
