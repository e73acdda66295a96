#include "support/sceneapp/frameloop.h"

using namespace support;

namespace {

/// How an application misses its frames, as a loaded machine makes it.
struct Lateness_t {
    const char* pchName;
    const char* pchCommand;
};

constexpr Lateness_t k_latenesses[] = {
    {"EveryFrameLate", "sleep 40"},
    {"EveryFourthFrameTimedOut", "stall 4 300"},
    {"NoFramesAtAll", "pause"},
};

class LateFrames : public FrameLoop, public testing::WithParamInterface<Lateness_t> {
protected:
    /// Once this many more pictures have been shown.
    [[nodiscard]] bool WaitForPictures(uint64_t ulCount) {
        const std::optional<HeadsetPicture_t> first =
            WaitForHeadsetPicture([](auto&) { return true; });
        return first && WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return picture.ulNumber >= first->ulNumber + ulCount;
               });
    }
};

// The software GPU compiles a shader again for the values of the constants that its branches
// read, at every draw where they changed, and keeps each copy. A compositor whose application
// keeps its frames changes such values from picture to picture only when frames are late, so
// that a shader that branched on whether the picture before is shown again grew it by megabytes a
// picture on a loaded machine and by nothing on a quiet one.
TEST_P(LateFrames, PictureAfterPictureTheCompositorNeedsNoMoreMemory) {
    constexpr uint64_t k_ulSettlingPictures = 40;
    constexpr uint64_t k_ulWatchedPictures = 120;
    constexpr uint64_t k_ulMostGrowth = 48 << 20;

    StartApplication();
    m_app->Send(GetParam().pchCommand);
    ASSERT_TRUE(WaitForPictures(k_ulSettlingPictures));
    const std::optional<uint64_t> ulBefore = GetResidentBytes(m_compositor->Id());
    ASSERT_TRUE(ulBefore);

    ASSERT_TRUE(WaitForPictures(k_ulWatchedPictures));
    const std::optional<uint64_t> ulAfter = GetResidentBytes(m_compositor->Id());
    ASSERT_TRUE(ulAfter);
    EXPECT_LT(*ulAfter, *ulBefore + k_ulMostGrowth)
        << "from " << (*ulBefore >> 20) << " MB to " << (*ulAfter >> 20) << " MB";
    EXPECT_FALSE(m_compositor->HasExited());
}

INSTANTIATE_TEST_SUITE_P(, LateFrames, testing::ValuesIn(k_latenesses),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
