#include "support/gpu/gpulog.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "vendorcontrol/vendorcontrol.h"

using namespace support;

namespace {

struct Engine_t {
    const char* pchName;
    const char* pchFolder; ///< Of the stand-ins, below the tests' folder.
    uint32_t unFailingBit; ///< Of VendorControl_t::unFailingEngines.
};

std::ostream& operator<<(std::ostream& stream, const Engine_t& engine) {
    return stream << engine.pchName;
}

/// A system with motion smoothing on, whose compositor finds a GPU maker's display and motion
/// estimation libraries where the loader looks, as it would find the real ones.
class MotionSmoothingSystem : public StoppedSystem, public testing::WithParamInterface<Engine_t> {
protected:
    MotionSmoothingSystem() {
        SetVariable("LD_LIBRARY_PATH", BuildPath(GetParam().pchFolder));
        SetSetting("driver_null", "displayWidth", 640);
        SetSetting("driver_null", "displayHeight", 360);
        SetSetting("lumetra", "preferredRefreshRate", 72);
        SetSetting("lumetra", "motionSmoothing", true);
    }
    ~MotionSmoothingSystem() override {
        m_app.reset();
        EXPECT_EQ(ReadFile(LogPath("scenemixer.txt")).find("VUID"), std::string::npos);
    }

    const CGpuLog m_validation;
    std::optional<CVendorControl> m_control = CVendorControl::Open();
    std::optional<CChildProcess> m_compositor;
    std::optional<CSceneApp> m_app;
};

TEST_P(MotionSmoothingSystem, AnEngineThatFailsToStartLeavesPlainReprojection) {
    (*m_control)->unFailingEngines = GetParam().unFailingBit;
    StartSystem();
    m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Failed to initialize motion estimation system!"));

    // An application that misses every other vsync still has its frames reach the panel.
    m_app.emplace(Arguments{"sleep 18"});
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    const uint32_t unFrames = m_app->GetStatus().unFrames;
    EXPECT_TRUE(WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& picture) { return ReadFrameNumber(picture) > unFrames + 5; }));
}

INSTANTIATE_TEST_SUITE_P(Engines, MotionSmoothingSystem,
                         testing::Values(Engine_t{"VideoEncoder", "testbin/vendor/nvapi", 2},
                                         Engine_t{"LiquidVR", "testbin/vendor/liquidvr", 4}),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
