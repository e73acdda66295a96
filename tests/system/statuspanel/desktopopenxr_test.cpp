// Making us the default OpenXR runtime from a link to the real status app on a desktop, and what
// the stock OpenXR loader then does in a program started afresh.

#include "desktopstatuspanel.h"

#include "support/waitfor.h"
#include "vrcore/openxrregistry.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace support;

/// The user's OpenXR registration alone, not the machine's.
class StatusPanelAndOpenXR : public StatusPanelOnADesktop {
protected:
    void SetUp() override {
        m_folders.SetVariable("XDG_CONFIG_DIRS", m_folders.TempPath("machine"));
        m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_folders.TempPath("root"));
        StatusPanelOnADesktop::SetUp();
    }

    std::string ActiveRuntimePath() const {
        return m_folders.HomePath(".config/openxr/1/active_runtime.json");
    }
};

TEST_F(StatusPanelAndOpenXR, MakingUsTheDefaultLetsTheStockLoaderRunUsInAFreshProgram) {
    // The build's runtime, whose manifest the loader is to read.
    m_folders.SetVariable("VR_OVERRIDE", RuntimePath());
    StartStatusPanel();
    ASSERT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::None);
    ASSERT_TRUE(SendLink("statuspanel://openxr/makedefault"));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(ActiveRuntimePath()); }));
    EXPECT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::ThisInstallation);
    EXPECT_EQ(CountInLog("Failed to set Lumetra"), 0u);

    CChildProcess program = StartStockProgram({.arguments = {"hello_xr", "-g", "Vulkan2"}});
    EXPECT_TRUE(m_folders.WaitForLog("xrclient_hello_xr.txt", "to XR_SESSION_STATE_FOCUSED"));
    program.CloseInput();
    EXPECT_THAT(program.ReadAll(), testing::HasSubstr("XR_SESSION_STATE_FOCUSED"));
    EXPECT_EQ(program.Wait(), 0);
}

TEST_F(StatusPanelAndOpenXR, WithAnUnreadablePathRegistryNoRuntimeIsMadeTheDefault) {
    StartStatusPanel();
    WriteFile(m_folders.HomePath(".config/tandril/tandrilpaths.vrpath"), "{ not json");
    ASSERT_TRUE(SendLink("statuspanel://openxr/makedefault"));
    EXPECT_TRUE(WaitForLog("Failed to set Lumetra as the default OpenXR Runtime"));
    EXPECT_FALSE(fs::exists(ActiveRuntimePath()));
    EXPECT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::None);
}

} // namespace
