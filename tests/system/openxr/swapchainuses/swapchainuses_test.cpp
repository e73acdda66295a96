/*
 * Checks which swapchain uses the runtime accepts for a format, once with Vulkan and once with
 * OpenGL. A table of formats, usage flags and expected results is the test's parameter, so one
 * test body serves both APIs. For each row it first makes sure that the session lists the format,
 * then creates a swapchain and compares the result. A frame drawn at the end shows that the
 * refusals did not harm the session.
 */
#include "../graphics/drawingapplication.h"
#include "support/gpu/virtualdesktop.h"

#include <GL/gl.h>
#include <GL/glext.h>

using namespace support;
using namespace testing;

namespace {

// One swapchain to ask for and the answer expected; the name appears only in failure messages.
struct Use_t {
    const char* pchName;
    int64_t nFormat;
    XrSwapchainUsageFlags ulUsage;
    XrResult eExpected;
};

// One graphics API with its rows. nFormat holds that API's own numbers, so rows cannot be moved
// between the two tables.
struct Api_t {
    const char* pchName;
    CDrawingApplication::Factory createGraphics;
    bool bOnDesktop;
    std::vector<Use_t> uses;
};

class XrSwapchainUses : public RunningSystem, public WithParamInterface<Api_t> {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        // The desktop has to exist before the test body creates its graphics. As a member it also
        // outlives the application, which is local to that body.
        if (GetParam().bOnDesktop)
            m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
    }

private:
    std::optional<CVirtualDesktop> m_desktop;
};

constexpr XrSwapchainUsageFlags k_ulColor = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT;
constexpr XrSwapchainUsageFlags k_ulStorage = XR_SWAPCHAIN_USAGE_UNORDERED_ACCESS_BIT;
constexpr XrSwapchainUsageFlags k_ulSampled = XR_SWAPCHAIN_USAGE_SAMPLED_BIT;

// Each format is one that the session lists. The software GPU stores none in sRGB, and draws into
// no format of three channels of 32 bits.
INSTANTIATE_TEST_SUITE_P(
    , XrSwapchainUses,
    Values(
        Api_t{"Vulkan",
              CreateVulkan,
              false,
              {{"rgba8_srgb_storage", VK_FORMAT_R8G8B8A8_SRGB, k_ulColor | k_ulStorage, XR_SUCCESS},
               {"bgra8_srgb_storage", VK_FORMAT_B8G8R8A8_SRGB, k_ulColor | k_ulStorage,
                XR_ERROR_FEATURE_UNSUPPORTED},
               {"bgra8_srgb_sampled", VK_FORMAT_B8G8R8A8_SRGB, k_ulColor | k_ulSampled, XR_SUCCESS},
               {"rgb32f_storage", VK_FORMAT_R32G32B32_SFLOAT, k_ulStorage,
                XR_ERROR_FEATURE_UNSUPPORTED},
               {"rgba32f_storage", VK_FORMAT_R32G32B32A32_SFLOAT, k_ulColor | k_ulStorage,
                XR_SUCCESS}}},
        Api_t{"OpenGL",
              CreateOpenGL,
              true,
              {{"srgb8_alpha8_storage", GL_SRGB8_ALPHA8, k_ulColor | k_ulStorage,
                XR_ERROR_FEATURE_UNSUPPORTED},
               {"srgb8_alpha8_sampled", GL_SRGB8_ALPHA8, k_ulColor | k_ulSampled, XR_SUCCESS},
               {"rgb16f_storage", GL_RGB16F, k_ulStorage, XR_ERROR_FEATURE_UNSUPPORTED},
               {"rgba16f_storage", GL_RGBA16F, k_ulColor | k_ulStorage, XR_SUCCESS}}}),
    [](const auto& info) { return info.param.pchName; });

TEST_P(XrSwapchainUses, AUseThatTheDeviceCannotServeIsAnUnsupportedFeature) {
    CDrawingApplication app(GetParam().createGraphics);
    uint32_t unCount;
    // The first call, with no capacity, asks for the number of formats; the second fills a vector
    // of that size.
    XR_CHECK(xrEnumerateSwapchainFormats(app.session, 0, &unCount, nullptr));
    std::vector<int64_t> formats(unCount);
    XR_CHECK(xrEnumerateSwapchainFormats(app.session, unCount, &unCount, formats.data()));

    for (const auto& [pchName, nFormat, ulUsage, eExpected] : GetParam().uses) {
        // An unlisted format would be refused for a different reason, so the test stops here
        // before it can mistake one for the other.
        ASSERT_THAT(formats, Contains(nFormat)) << pchName;
        const XrSwapchainCreateInfo info = DescribeSquareSwapchain(nFormat, ulUsage);
        XrSwapchain swapchain = XR_NULL_HANDLE;
        EXPECT_EQ(xrCreateSwapchain(app.session, &info, &swapchain), eExpected) << pchName;
        // A refused creation is expected to leave the handle null, so only what was made is
        // destroyed.
        if (swapchain)
            XR_CHECK(xrDestroySwapchain(swapchain));
    }
    // The session goes on drawing.
    EXPECT_EQ(app.RunFrame(), XR_SUCCESS);
}

} // namespace
