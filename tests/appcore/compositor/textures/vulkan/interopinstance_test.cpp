#include "appcore/compositor/textures/vulkan/interopinstance.h"

#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "vrcommon/vrrenderer/vulkan/vulkanfunctions.h"

#include <fstream>

namespace {

bool IsValidationLayerLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string sLine; std::getline(maps, sLine);) {
        if (sLine.find("libVkLayer_khronos_validation") != std::string::npos)
            return true;
    }
    return false;
}

struct Validation_t {
    std::optional<std::string> sVariable;
    bool bLayers;
};

/// Each case runs in a process of its own, since a layer once loaded may stay.
class InteropInstance : public support::PrivateSystem,
                        public testing::WithParamInterface<Validation_t> {
protected:
    void SetUp() override {
        // The address sanitizer's build keeps the layer loaded from the start (see
        // keeploaded.cpp), and then whether an instance loaded it cannot be seen.
        if (IsValidationLayerLoaded())
            GTEST_SKIP() << "The validation layer was loaded before any instance was made";
        SetVariable("LUMETRA_VKVALIDATION", GetParam().sVariable);
        ASSERT_TRUE(LoadVulkanLoader());
    }
};

TEST_P(InteropInstance, RunsUnderTheValidationLayersOnlyWhenTheVariableIsOne) {
    const auto pInstance = CInteropInstance::CreateInteropVulkanInstance({"VK_KHR_surface"});
    ASSERT_NE(pInstance, nullptr);
    EXPECT_EQ(IsValidationLayerLoaded(), GetParam().bLayers);
}

TEST_P(InteropInstance, IsNotMadeWhileAnyExtensionIsMissing) {
    const support::CLogCapture log;
    // Two blanks in a row in the compositor's list would name an empty extension.
    EXPECT_EQ(CInteropInstance::CreateInteropVulkanInstance({"VK_KHR_surface", ""}), nullptr);
    EXPECT_TRUE(log.Contains("Vulkan missing requested extension ''.\n")) << log.Text();
    EXPECT_FALSE(IsValidationLayerLoaded());
}

INSTANTIATE_TEST_SUITE_P(, InteropInstance,
                         testing::Values(Validation_t{"1", true}, Validation_t{"2", false},
                                         Validation_t{"true", false}, Validation_t{"", false},
                                         Validation_t{std::nullopt, false}));

} // namespace
