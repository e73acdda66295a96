#include "os/process.h"
#include "support/headset/headsetpicture.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"

#include <gmock/gmock.h>

#include <fstream>
#include <unistd.h>

using namespace support;

namespace {

std::optional<uint64_t> GetResidentBytes(uint32_t unProcessId) {
    std::ifstream statm("/proc/" + std::to_string(unProcessId) + "/statm");
    uint64_t ulPages = 0, ulResidentPages = 0;
    if (!(statm >> ulPages >> ulResidentPages))
        return std::nullopt;
    return ulResidentPages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

/// The room as it is without settings of its own, the sky, the floor and the controllers, which
/// the compositor shows while the test's process is only an overlay application.
class DefaultRoom : public RunningSystem {
protected:
    DefaultRoom() { SetSetting("lumetra", "background", ""); }
    ~DefaultRoom() override { vr::VR_ShutdownInternal(); }

    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(vr::VR_Init(vr::VRApplication_Overlay), vr::VRInitError_None);
        ASSERT_NE(vr::SceneMixer(), nullptr);
    }

    /// Once this many more pictures have been presented.
    [[nodiscard]] bool WaitForPictures(uint64_t ulCount) {
        const std::optional<HeadsetPicture_t> first =
            WaitForHeadsetPicture([](auto&) { return true; });
        return first && WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return picture.ulNumber >= first->ulNumber + ulCount;
               });
    }
};

// A software GPU driver may compile a shader again for the values of the constants that its
// branches read, at every draw, and keep each copy: that costs a megabyte a draw.
TEST_F(DefaultRoom, FrameAfterFrameTheCompositorNeedsNoMoreMemory) {
    constexpr uint64_t k_ulSettlingPictures = 10;
    constexpr uint64_t k_ulWatchedPictures = 20;
    constexpr uint64_t k_ulMostGrowth = 48 << 20;

    ASSERT_TRUE(WaitForPictures(k_ulSettlingPictures));
    const std::vector<uint32_t> compositors = os::FindProcessesByName("scenemixer");
    ASSERT_EQ(compositors.size(), 1u);
    const std::optional<uint64_t> ulBefore = GetResidentBytes(compositors.front());
    ASSERT_TRUE(ulBefore);

    ASSERT_TRUE(WaitForPictures(k_ulWatchedPictures));
    const std::optional<uint64_t> ulAfter = GetResidentBytes(compositors.front());
    ASSERT_TRUE(ulAfter);
    EXPECT_LT(*ulAfter, *ulBefore + k_ulMostGrowth)
        << "from " << (*ulBefore >> 20) << " MB to " << (*ulAfter >> 20) << " MB";
}

} // namespace
