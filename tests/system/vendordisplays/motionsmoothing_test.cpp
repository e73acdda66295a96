#include "support/gpu/gpulog.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vendorcontrol/vendorcontrol.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/fademessages.h"

#include <algorithm>
#include <filesystem>
#include <vector>

using namespace support;

namespace {

struct Engine_t {
    const char* pchName;
    const char* pchFolder; ///< Of the stand-ins, below the tests' folder.
    uint32_t unFailingBit; ///< Of VendorControl_t::unFailingEngines.
    /// The version code of the system; older systems feed the video encoder through CUDA.
    const char* pchWindowsVersion = "";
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
        SetVariable("LUMETRA_WINDOWS_VERSION", GetParam().pchWindowsVersion);
        // Which an older system needs before the first maker's GPU smooths motion at all.
        SetVariable("LUMETRA_MOTION_SMOOTHING_WIN7", "1");
        SetSetting("driver_null", "displayWidth", 640);
        SetSetting("driver_null", "displayHeight", 360);
        SetSetting("lumetra", "preferredRefreshRate", 72);
        SetSetting("lumetra", "motionSmoothing", true);
    }
    ~MotionSmoothingSystem() override {
        m_app.reset();
        EXPECT_EQ(ReadFile(LogPath("scenemixer.txt")).find("VUID"), std::string::npos);
    }

    /// An application that misses every other vsync still has its frames reach the panel.
    void ExpectFramesToGoOn() {
        m_app.emplace(Arguments{"sleep 18"});
        ASSERT_TRUE(WaitForEyes(k_red, k_green));
        const uint32_t unFrames = m_app->GetStatus().unFrames;
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            return ReadFrameNumber(picture) > unFrames + 5;
        }));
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
    ExpectFramesToGoOn();
}

INSTANTIATE_TEST_SUITE_P(Engines, MotionSmoothingSystem,
                         testing::Values(Engine_t{"VideoEncoder", "testbin/vendor/nvapi", 2},
                                         Engine_t{"VideoEncoderOverCuda", "testbin/vendor/nvapi", 8,
                                                  "12"},
                                         Engine_t{"LiquidVR", "testbin/vendor/liquidvr", 4}),
                         [](const auto& info) { return std::string(info.param.pchName); });

/// An older system, whose video encoder is fed through a compute library that lacks what it needs.
class BrokenComputeLibrarySystem : public MotionSmoothingSystem {
protected:
    BrokenComputeLibrarySystem() {
        // A library of that name, as a broken install may leave, before the stand-ins.
        std::filesystem::create_directories(TempPath("broken"));
        std::filesystem::create_symlink(BuildPath("testbin/vendor/nvapi/nvofapi64.so"),
                                        TempPath("broken/nvcuda.so"));
        SetVariable("LD_LIBRARY_PATH", TempPath("broken") + ":" + BuildPath(GetParam().pchFolder));
    }
};

TEST_P(BrokenComputeLibrarySystem, SaysWhatIsMissingAndLeavesPlainReprojection) {
    StartSystem();
    m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Failed to load CUDA method: cuInit"));
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Failed to initialize motion estimation system!"));
    ExpectFramesToGoOn();
}

INSTANTIATE_TEST_SUITE_P(Engines, BrokenComputeLibrarySystem,
                         testing::Values(Engine_t{"VideoEncoderOverCuda", "testbin/vendor/nvapi", 0,
                                                  "12"}),
                         [](const auto& info) { return std::string(info.param.pchName); });

/// A system whose second GPU maker's library starts but hands out no factory.
class LibraryWithoutFactorySystem : public MotionSmoothingSystem {};

TEST_P(LibraryWithoutFactorySystem, IsLeftAloneAndFramesGoOn) {
    (*m_control)->bLiquidVRWithoutFactory = 1;
    StartSystem();
    m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "LiquidVR did not return a factory function"));
    ExpectFramesToGoOn();
    EXPECT_FALSE(m_compositor->HasExited());
}

INSTANTIATE_TEST_SUITE_P(Engines, LibraryWithoutFactorySystem,
                         testing::Values(Engine_t{"LiquidVR", "testbin/vendor/liquidvr", 0}),
                         [](const auto& info) { return std::string(info.param.pchName); });

/// A system whose compositor is told to show its motion vectors, as its debug keys would.
class MotionVectorDebugViewSystem : public MotionSmoothingSystem {
protected:
    /// A slow panel leaves the loaded software GPU time to estimate.
    MotionVectorDebugViewSystem() { SetSetting("lumetra", "preferredRefreshRate", 30); }

    void SetUp() override {
        StartSystem();
        m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        ASSERT_EQ(vr::VR_Init(vr::VRApplication_Overlay), vr::VRInitError_None);
        InitInterfaceContext(
            [](const char* pchName) { return vr::VR_GetGenericInterface(pchName, nullptr); },
            false);
        ASSERT_EQ(m_mailbox.Register("test"), vr::VRMailboxError_None);
    }
    ~MotionVectorDebugViewSystem() override {
        m_mailbox.Unregister();
        vr::VR_ShutdownInternal();
    }

    bool Send(const char* pchCommand) {
        return m_mailbox.SendMessage(k_pchCompositorMailbox,
                                     std::string(R"({"type": ")") + pchCommand + R"("})") ==
               vr::VRMailboxError_None;
    }

    CVRMailbox m_mailbox;
};

TEST_P(MotionVectorDebugViewSystem, TilesShowOverTheEyesWhileTheDebugModeIsOn) {
    m_app.emplace(Arguments{"sleep 40"});
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    // The fourth mode shows the blocks' cost: none where the picture is plain, as at the eyes'
    // centres, so there the tiles only darken it to half.
    for (const char* pchCommand :
         {"motion_vector_debug_mode_toggle", "motion_vector_debug_mode_cycle",
          "motion_vector_debug_mode_cycle", "motion_vector_debug_mode_cycle"})
        ASSERT_TRUE(Send(pchCommand));
    const auto halfCovered = [](Rgba_t pixel, Rgba_t full) {
        return pixel.IsNear({static_cast<uint8_t>(full.r / 2), static_cast<uint8_t>(full.g / 2),
                             static_cast<uint8_t>(full.b / 2), 255},
                            24);
    };
    // The vectors of a frame show once its estimation, of 320 × 368 pictures on a loaded
    // software GPU, has finished within the frame's time.
    std::array<Rgba_t, 2> seen{};
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::optional<HeadsetPicture_t> picture = GetHeadsetPicture();
            if (!picture)
                return false;
            seen = {GetScenePixel(*picture, 0, 0.5f, 0.5f), GetScenePixel(*picture, 1, 0.5f, 0.5f)};
            return halfCovered(seen[0], k_red) && halfCovered(seen[1], k_green);
        },
        3 * k_patience))
        << seen[0] << " " << seen[1];
    ASSERT_TRUE(Send("motion_vector_debug_mode_toggle"));
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
    // An older system's encoder reads what the compute library copied for it.
    EXPECT_EQ((*m_control)->unComputeCopies > 0, *GetParam().pchWindowsVersion != 0);
}

// Tiles show only once vectors have come in, so this also shows that the engine estimates across
// processes. The other maker's engine is left to the tests of its step-down: on a loaded machine
// it may turn smoothing off before its vectors are in time.
INSTANTIATE_TEST_SUITE_P(Engines, MotionVectorDebugViewSystem,
                         testing::Values(Engine_t{"VideoEncoder", "testbin/vendor/nvapi", 2},
                                         Engine_t{"VideoEncoderOverCuda", "testbin/vendor/nvapi", 8,
                                                  "12"}),
                         [](const auto& info) { return std::string(info.param.pchName); });

/// The other GPU maker's engine, the only one whose time is measured.
class TimedEngineSystem : public MotionSmoothingSystem {
protected:
    /// Eyes of 640 × 720: the first size, 1280 × 1440, is made no larger than the panel's eye, and
    /// the last is smaller still. A small panel leaves the software GPU to the estimation's input.
    TimedEngineSystem() {
        SetSetting("driver_null", "displayWidth", 1280);
        SetSetting("driver_null", "displayHeight", 720);
    }

    /// The widths of the estimators made so far, each once, in order.
    std::vector<uint32_t> GetEstimatorSizes() const {
        const VendorControl_t& control = *m_control->operator->();
        const uint32_t unMade =
            std::min<uint32_t>(control.unEstimatorsMade, control.estimatorWidths.size());
        std::vector<uint32_t> widths(control.estimatorWidths.begin(),
                                     control.estimatorWidths.begin() + unMade);
        widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
        return widths;
    }
};

TEST_P(TimedEngineSystem, StepsItsSizeDownWhenTooSlowAndFinallyTurnsSmoothingOff) {
    // Slower than a frame at every size.
    (*m_control)->unEstimationDelayMs = 40;
    StartSystem();
    m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
    m_app.emplace(Arguments{"sleep 18"});
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    // Each size's time is the mean of its last 64 pairs, so it has to finish most of them, of
    // pictures up to 640 × 720 matched on a loaded machine's processor, before it steps down:
    // each estimation has to come in time, however long they take together.
    const auto isTurnedOff = [&] {
        return ReadFile(LogPath("scenemixer.txt"))
                   .find("Shutting down motion estimation system due to poor hardware "
                         "performance!") != std::string::npos;
    };
    const auto estimations = [&] { return (*m_control)->unLiquidVREstimations.load(); };
    // Two images a pair, 64 pairs a size, two sizes, and as much again for the frames between.
    constexpr uint32_t k_unMostEstimations = 2 * 64 * 2 * 2;
    for (uint32_t unSeen = estimations(); !isTurnedOff(); unSeen = estimations()) {
        ASSERT_TRUE(
            WaitFor([&] { return isTurnedOff() || estimations() > unSeen; }, 3 * k_patience))
            << "no estimation comes; sizes " << testing::PrintToString(GetEstimatorSizes());
        ASSERT_LT(estimations(), k_unMostEstimations)
            << "estimations go on, but do not step down: sizes "
            << testing::PrintToString(GetEstimatorSizes());
    }
    // The first two sizes are both the panel's.
    const std::vector<uint32_t> sizes = GetEstimatorSizes();
    EXPECT_EQ(sizes, (std::vector<uint32_t>{640, 512}));

    // Plain reprojection goes on.
    const uint32_t unFrames = m_app->GetStatus().unFrames;
    EXPECT_TRUE(WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& picture) { return ReadFrameNumber(picture) > unFrames + 5; }));
    EXPECT_EQ(GetEstimatorSizes(), sizes) << "no estimator made since";
}

INSTANTIATE_TEST_SUITE_P(Engines, TimedEngineSystem,
                         testing::Values(Engine_t{"LiquidVR", "testbin/vendor/liquidvr", 4}),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
