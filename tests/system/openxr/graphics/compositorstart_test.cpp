#include "graphics.h"

#include <cerrno>

using namespace support;

namespace {

using XrCompositorStart = RunningSystem;

// An application asks what its graphics device must be only when it is about to make a session:
// the compositor starts then, beside the application's own device, and the session joins that
// one rather than starting another.
TEST_F(XrCompositorStart, BeginsAtTheGraphicsRequirementsAndServesTheSession) {
    CXrApplication app({"XR_KHR_vulkan_enable2"});
    const std::unique_ptr<IGraphics> pVulkan = CreateVulkan(app);
    EXPECT_TRUE(WaitForLog("scenemixer.txt", "Startup Complete"));

    XR_CHECK(app.CreateSession(pVulkan->pBinding));
    const std::string sOwnLog = std::string("xrclient_") + program_invocation_short_name + ".txt";
    EXPECT_EQ(CountLogLines(sOwnLog, "Starting scenemixer process"), 1u);
    EXPECT_EQ(CountLogLines("scenemixer.txt", "starting up"), 1u);
    // Before the device that it draws with.
    xrDestroySession(app.session);
}

} // namespace
