/*
 * Runs the system with useZentra on, where a separate host process receives the layers and prints
 * a line for what it got. The fixture launches the host, starts the system with that setting, and
 * lets a test begin once the host has said that it is ready. The tests compare the printed lines
 * with the frames drawn, check which sessions and Vulkan instances are refused, and follow the
 * frame period up to the death of the host.
 */
#include <volk.h>

#include "drawingapplication.h"
#include "support/gpu/virtualdesktop.h"

using namespace support;
using namespace std::chrono_literals;
using Frame_t = CDrawingApplication::Frame_t;

namespace {

/// The back-end that draws to the display runtime's host.
class XrDisplayHost : public StoppedSystem {
protected:
    void SetUp() override {
        SetSetting("lumetra", "useZentra", true);
        StartSystem();
        // A fatal failure in SetUp keeps googletest from running the test body without a host.
        ASSERT_TRUE(m_host.WaitForLine("ready"));
    }

    // Keeps running frames, since the picture may be printed only some frames after the change.
    // Each pass waits just 1 ms for the line, so that the drawing isn't held up.
    [[nodiscard]] bool DrawUntilSeen(CDrawingApplication& app, std::string_view svPicture,
                                     const CDrawingApplication::Change& change = {}) {
        return WaitFor([&] {
            XR_CHECK(app.RunFrame(change));
            return m_host.WaitForLine(svPicture, 1ms);
        });
    }

    // Started as the fixture is constructed, and so before SetUp starts the system.
    CChildProcess m_host = StartProgram({BuildPath("testbin/latticehost")});
};

TEST_F(XrDisplayHost, GetsTheLayersOfVulkanAndDirect3D) {
    for (const auto create : {CreateVulkan, CreateD3D11}) {
        CDrawingApplication app(create);
        // Left eye, then right, each as upper/lower colour: array layer 0 is red above blue and
        // layer 1 green above blue.
        EXPECT_TRUE(DrawUntilSeen(app, "projection[ff0000/0000ff 00ff00/0000ff]"));
        EXPECT_EQ(app.GetState(), XR_SESSION_STATE_FOCUSED);
        EXPECT_EQ(app.RunFrame([](Frame_t& frame) {
            frame.projection.type = XR_TYPE_COMPOSITION_LAYER_CUBE_KHR;
        }),
                  XR_ERROR_LAYER_INVALID);
        // The quad shows array layer 1, so green above blue; the dash stands for the right eye,
        // which this quad leaves out.
        EXPECT_TRUE(DrawUntilSeen(app, "quad[00ff00/0000ff -]", [](Frame_t& frame) {
            frame.quad.eyeVisibility = XR_EYE_VISIBILITY_LEFT;
            frame.layers = {&frame.quad};
        }));
    }
}

TEST_F(XrDisplayHost, RefusesOpenGL) {
    const CVirtualDesktop desktop(*this);
    CXrApplication app({"XR_KHR_opengl_enable"});
    // The instance and the binding are made as usual; it is the session that is refused.
    EXPECT_EQ(app.CreateSession(CreateOpenGL(app)->pBinding), XR_ERROR_VALIDATION_FAILURE);
}

TEST_F(XrDisplayHost, RefusesVulkanInstancesThatItCannotServe) {
    CXrApplication app({XR_KHR_VULKAN_ENABLE2_EXTENSION_NAME});
    auto requirements = Typed<XrGraphicsRequirementsVulkan2KHR>();
    XR_CHECK(XR_FUNCTION(app, xrGetVulkanGraphicsRequirements2KHR)(app.instance, app.system,
                                                                   &requirements));
    // Loads the Vulkan loader and sets vkGetInstanceProcAddr, which is handed to the runtime
    // below.
    volkInitialize();
    const char* pchMissing = "VK_LAYER_no_such_layer";
    const VkApplicationInfo second{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                   .apiVersion = VK_MAKE_API_VERSION(0, 2, 0, 0)};
    const std::pair<VkInstanceCreateInfo, VkResult> cases[] = {
        {{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, .pApplicationInfo = &second},
         VK_ERROR_INCOMPATIBLE_DRIVER},
        {{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
          .enabledLayerCount = 1,
          .ppEnabledLayerNames = &pchMissing},
         VK_ERROR_EXTENSION_NOT_PRESENT},
        {{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
          .enabledExtensionCount = 1,
          .ppEnabledExtensionNames = &pchMissing},
         VK_ERROR_EXTENSION_NOT_PRESENT},
    };
    for (const auto& [vulkanInfo, eExpected] : cases) {
        const auto info =
            Typed<XrVulkanInstanceCreateInfoKHR>({.systemId = app.system,
                                                  .pfnGetInstanceProcAddr = vkGetInstanceProcAddr,
                                                  .vulkanCreateInfo = &vulkanInfo});
        VkInstance instance = VK_NULL_HANDLE;
        // Starts as success, so the comparison below passes only if the failing call has written
        // its own result.
        VkResult eResult = VK_SUCCESS;
        EXPECT_EQ(
            XR_FUNCTION(app, xrCreateVulkanInstanceKHR)(app.instance, &info, &instance, &eResult),
            XR_ERROR_RUNTIME_FAILURE);
        EXPECT_EQ(eResult, eExpected);

        // What was not made is not known afterwards.
        const auto which = Typed<XrVulkanGraphicsDeviceGetInfoKHR>(
            {.systemId = app.system, .vulkanInstance = instance});
        VkPhysicalDevice device;
        EXPECT_EQ(XR_FUNCTION(app, xrGetVulkanGraphicsDevice2KHR)(app.instance, &which, &device),
                  XR_ERROR_VALIDATION_FAILURE);
    }
}

TEST_F(XrDisplayHost, PacesAsTheApplicationsSettingsSayUntilItDies) {
    // In nanoseconds: 1,000,000,000 / 90 gives 11,111,111.
    constexpr XrDuration k_nRefresh = 1'000'000'000 / 90;
    SetVariable("LUMETRA_APPKEY", "test.paced");
    CDrawingApplication app(CreateD3D11);
    // Each pair is a setting and the expected period in refreshes. Throttling by 2 frames gives 2
    // + 1 = 3 refreshes, or 33,333,333 ns; 12 is held at 8 refreshes, and -3 counts as no
    // throttling.
    for (const auto& [nThrottle, nPeriods] : {std::pair{2, 3}, {12, 8}, {-3, 1}}) {
        SetSetting("test.paced", "framesToThrottle", nThrottle);
        // The setting changes while the session runs, so frames go on until the new period is
        // seen. Each frame waited for is also drawn, which keeps the wait, begin and end calls
        // paired.
        EXPECT_TRUE(WaitFor([&, nPeriod = nPeriods * k_nRefresh] {
            const XrFrameState state = app.Wait();
            XR_CHECK(app.Draw(state));
            return state.predictedDisplayPeriod == nPeriod;
        })) << nThrottle;
    }

    m_host.Kill();
    auto state = Typed<XrFrameState>();
    // Called directly because app.Wait() checks for success, and here the failure is what is
    // expected.
    EXPECT_EQ(xrWaitFrame(app.session, nullptr, &state), XR_ERROR_RUNTIME_FAILURE);
    // A failed wait leaves no frame to begin, and the next wait is not held up by it.
    EXPECT_EQ(xrBeginFrame(app.session, nullptr), XR_ERROR_CALL_ORDER_INVALID);
    EXPECT_EQ(xrWaitFrame(app.session, nullptr, &state), XR_ERROR_RUNTIME_FAILURE);
}

} // namespace
