#include "support/system/runningsystem.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace support;
using testing::HasSubstr;

namespace {

constexpr char k_pchLayer[] = "XR_APILAYER_LUMETRA_test_logger";

/// A system whose OpenXR registration and layers are the test's own, set by the tool.
class UsbScrubWithLoader : public RunningSystem {
protected:
    void SetUp() override {
        SetVariable("XDG_CONFIG_HOME", ConfigPath("xdg"));
        SetVariable("XDG_CONFIG_DIRS", TempPath("machine/config"));
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        SetVariable("LUMETRA_LAYER_LOG", TempPath("layer.log"));
        RunningSystem::SetUp();
    }

    static int UsbScrub(Arguments arguments) {
        arguments.insert(arguments.begin(), RuntimePath("bin/linux64/usbscrub"));
        CChildProcess tool = StartProgram(std::move(arguments));
        tool.ReadAll();
        return tool.Wait().value_or(-1);
    }

    /// An implicit layer of the machine's, in XDG_CONFIG_DIRS: XDG_DATA_DIRS stays as it is, since
    /// the Vulkan drivers are found there.
    void InstallLayer() {
        WriteFile(TempPath("machine/config/openxr/1/api_layers/implicit.d/logger.json"),
                  std::string(R"({"file_format_version": "1.0.0", "api_layer": {"name": ")") +
                      k_pchLayer + R"(", "library_path": ")" +
                      BuildPath("testbin/openxrlayer/openxrlayer.so") +
                      R"(", "api_version": "1.0", "implementation_version": "1",
                      "description": "Notes its loading",
                      "disable_environment": "DISABLE_LUMETRA_TEST_LOGGER"}})");
    }

    /// Runs hello_xr until the server has it as a scene application, then lets it end.
    void RunHelloXr() const {
        CChildProcess program = StartStockProgram({.arguments = {"hello_xr", "-g", "Vulkan2"}});
        // It writes its lines through a buffer, which a pipe gets only at its end.
        EXPECT_TRUE(WaitForServerLog(
            "hello_xr (" + std::to_string(program.Id()) +
            "): Transition from VRApplication_OpenXRInstance to VRApplication_OpenXRScene"));
        program.CloseInput();
        EXPECT_THAT(program.ReadAll(), HasSubstr("Instance RuntimeName=Lumetra/OpenXR"));
        EXPECT_EQ(program.Wait(), 0);
    }

    size_t LayerLoads() const {
        const std::string sLog = ReadFile(TempPath("layer.log"));
        return static_cast<size_t>(std::ranges::count(sLog, '\n'));
    }
};

TEST_F(UsbScrubWithLoader, MakesUsTheRuntimeAndSwitchesALayerForTheLoader) {
    EXPECT_EQ(UsbScrub({"setopenxrruntime"}), 0);
    EXPECT_EQ(UsbScrub({"setopenxrruntime"}), 1);
    InstallLayer();

    RunHelloXr();
    EXPECT_EQ(LayerLoads(), 1u);
    EXPECT_THAT(ReadFile(TempPath("layer.log")), HasSubstr(std::string("loaded ") + k_pchLayer));

    EXPECT_EQ(UsbScrub({"setopenxrapilayerstate", k_pchLayer, "off"}), 0);
    RunHelloXr();
    EXPECT_EQ(LayerLoads(), 1u);

    EXPECT_EQ(UsbScrub({"setopenxrapilayerstate", k_pchLayer, "on"}), 0);
    RunHelloXr();
    EXPECT_EQ(LayerLoads(), 2u);
}

} // namespace
