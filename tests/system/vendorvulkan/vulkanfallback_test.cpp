/*
 * Runs a Vulkan application whose device lacks VK_KHR_external_memory_fd and checks that its
 * frames reach the headset through the vendor library instead, or that submitting fails with a
 * logged reason. The fixture starts the system and compositor first, then sets the environment
 * that only the application is to run with. Each test adjusts the shared control block or the
 * environment before it constructs the application, and then judges the result by the client log,
 * the submit status and the headset's picture. A table of faults drives the last test, one row for
 * each way the library can let the client down.
 */
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "vendorcontrol/vendorcontrol.h"
#include "vrcommon/displays/liquidvrdll.h"

using namespace support;

namespace {

/// A Vulkan application on a GPU of the second maker, whose device cannot import memory itself,
/// with that maker's library where the client library looks for it. The compositor, and the
/// client library's own device, run on the plain GPU.
class VulkanOnSecondMaker : public StoppedSystem {
protected:
    // An assertion that fails here keeps the test body from running, so the tests dereference
    // m_control without checking it again.
    void SetUp() override {
        StartSystem();
        m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "Compositor render thread started"));
        m_control = CVendorControl::Open();
        ASSERT_TRUE(m_control);
        // Set only now, with the compositor already running: set before StartProgram, the two
        // paths would reach the compositor too, and it would no longer run on the plain GPU.
        SetVariable("LD_LIBRARY_PATH", BuildPath("testbin/vendor/liquidvr"));
        SetVariable("VK_LAYER_PATH", BuildPath("testbin/vendor/vulkanmaker"));
    }

    // Reads the application's log, where the client library writes, and not the compositor's.
    [[nodiscard]] bool WaitForClientLog(std::string_view svText) const {
        return WaitForLog("appcore_sceneapp.txt", svText);
    }

    std::optional<CChildProcess> m_compositor;
    std::optional<CVendorControl> m_control;
};

TEST_F(VulkanOnSecondMaker, FramesReachTheHeadsetThroughTheLibrary) {
    // The first version that shares with Vulkan.
    (*m_control)->ulLiquidVRFileVersion = LiquidVR::MakeVersion(1, 0, 8, 0);
    CSceneApp app({"api vulkan", "validation off", "layer VK_LAYER_LUMETRA_second_maker"});
    EXPECT_TRUE(WaitForClientLog(
        "Enabling LiquidVR fallback path due to missing extension: VK_KHR_external_memory_fd"));
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
    // A second pair of colours, blue on the left and yellow on the right, shows that later frames
    // get through as well, not just the first picture.
    app.Send("colors 0 0 255 255 255 0");
    EXPECT_TRUE(WaitForEyes(k_blue, {255, 255, 0, 255}));
}

TEST_F(VulkanOnSecondMaker, AnotherMakersDeviceIsRefused) {
    SetVariable("LUMETRA_SIM_GPU_VENDOR_ID", "10de");
    CSceneApp app({"api vulkan", "validation off", "layer VK_LAYER_LUMETRA_second_maker"});
    // The refusal names the vendor ID set above, so the check is on the device's maker and not on
    // the missing extension alone.
    EXPECT_TRUE(WaitForClientLog("Driver lacks support for KHR vulkan interop: 0x10de"));
    ASSERT_TRUE(app.WaitForFrames(3));
    EXPECT_NE(app.GetStatus().eSubmitResult, vr::SceneMixerError_None);
}

// One way for the library to fail: either a call that it makes fail or a file version that is too
// old.
struct LibraryFault_t {
    const char* pchName;
    uint32_t unFailingCalls;
    uint64_t ulFileVersion; ///< 0: the library's own.
    // Each is waited for on its own, so their order in the log is not checked.
    std::vector<std::string_view> lines;
};

// GoogleTest prints the parameter with this when a case fails.
std::ostream& operator<<(std::ostream& stream, const LibraryFault_t& fault) {
    return stream << fault.pchName;
}

class VulkanOnSecondMakerFaults : public VulkanOnSecondMaker,
                                  public testing::WithParamInterface<LibraryFault_t> {};

// Both fields are written for every row, before the application starts and loads the library. A
// row with unFailingCalls 0 fails by its version alone.
TEST_P(VulkanOnSecondMakerFaults, TheSubmitFailsWithTheLibrarysReason) {
    (*m_control)->unFailingVulkanCalls = GetParam().unFailingCalls;
    (*m_control)->ulLiquidVRFileVersion = GetParam().ulFileVersion;
    CSceneApp app({"api vulkan", "validation off", "layer VK_LAYER_LUMETRA_second_maker"});
    for (std::string_view svLine : GetParam().lines)
        EXPECT_TRUE(WaitForClientLog(svLine)) << svLine;
    // Frames go on, but none of them reaches the headset.
    ASSERT_TRUE(app.WaitForFrames(3));
    EXPECT_NE(app.GetStatus().eSubmitResult, vr::SceneMixerError_None);
    // The application draws red for the first eye, as the fixture's other test sees, so a middle
    // pixel that is not within 10 of red means that its frame was not shown.
    const std::optional<HeadsetPicture_t> picture = GetHeadsetPicture();
    ASSERT_TRUE(picture);
    EXPECT_FALSE(GetScenePixel(*picture, 0, 0.5f, 0.5f).IsNear(k_red, 10));
}

INSTANTIATE_TEST_SUITE_P(
    , VulkanOnSecondMakerFaults,
    testing::Values(LibraryFault_t{"OlderLibrary",
                                   0,
                                   LiquidVR::MakeVersion(1, 0, 7, 999),
                                   {"LiquidVR v1.0.8.0+ required for Vulkan supported on AMD."}},
                    LibraryFault_t{"Extension",
                                   VendorVulkanCall_CreateExtension,
                                   0,
                                   {"Error: LiquidVR CreateALVRExtensionVulkan failed (1)",
                                    "Failed to initialize AMD LiquidVR Vulkan support."}},
                    LibraryFault_t{"VulkanDevice",
                                   VendorVulkanCall_CreateDevice,
                                   0,
                                   {"Error: LiquidVR CreateALVRDeviceExVulkan failed (1)",
                                    "Failed to initialize AMD LiquidVR Vulkan support."}},
                    LibraryFault_t{"GpuSemaphore",
                                   VendorVulkanCall_CreateGpuSemaphore,
                                   0,
                                   {"Error: LiquidVR CreateGpuSemaphore failed (1)",
                                    "Failed to create AMD LiquidVR D3D11/Vulkan semaphore."}},
                    LibraryFault_t{"VulkanSemaphore",
                                   VendorVulkanCall_OpenSemaphore,
                                   0,
                                   {"Error: LiquidVR Vulkan OpenLVRSemaphore failed (1)",
                                    "Failed to create AMD LiquidVR D3D11/Vulkan semaphore."}},
                    LibraryFault_t{"SharedImage",
                                   VendorVulkanCall_OpenSharedImage,
                                   0,
                                   {"Error: LiquidVR OpenSharedImage failed (1)",
                                    "Failed to create Vulkan image with LiquidVR."}},
                    LibraryFault_t{"QueueSignal",
                                   VendorVulkanCall_QueueSignal,
                                   0,
                                   {"Error: LiquidVR Vulkan QueueSeamaphoreSignal failed (1)"}}),
    [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
