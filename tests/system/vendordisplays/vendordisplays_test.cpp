#include "support/gpu/gpulog.h"
#include "support/sceneapp/frametimings.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "vendorcontrol/vendorcontrol.h"
#include "vrcommon/sharedstate/compositorstate.h"

using namespace support;

namespace {

struct VendorLibrary_t {
    const char* pchFolder; ///< Of the stand-in, below the tests' folder.
    const char* pchDisplayLog;
    bool bChangesRate;
};

std::ostream& operator<<(std::ostream& stream, const VendorLibrary_t& library) {
    return stream << library.pchFolder;
}

/// A system whose compositor finds a GPU maker's library where the loader looks, as it would find
/// the real one, and drives the simulated headset's panel through it.
class VendorDisplaySystem : public StoppedSystem,
                            public testing::WithParamInterface<VendorLibrary_t> {
protected:
    VendorDisplaySystem() {
        SetVariable("LD_LIBRARY_PATH", BuildPath(GetParam().pchFolder));
        SetSetting("driver_null", "displayWidth", 640);
        SetSetting("driver_null", "displayHeight", 360);
        SetSetting("lumetra", "preferredRefreshRate", 72);
    }
    ~VendorDisplaySystem() override {
        m_app.reset();
        EXPECT_EQ(ReadFile(LogPath("scenemixer.txt")).find("VUID"), std::string::npos);
    }

    void SetUp() override {
        StartSystem();
        m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        ASSERT_TRUE(WaitForCompositorLog("Compositor render thread started"));
        StartApplication();
    }

    void StartApplication() {
        m_app.emplace();
        ASSERT_TRUE(m_state.Init());
        ASSERT_TRUE(WaitForEyes(k_red, k_green));
    }

    [[nodiscard]] bool WaitForCompositorLog(std::string_view svText) const {
        return WaitForLog("scenemixer.txt", svText);
    }

    /// Until a frame is published that the condition holds for.
    template <class Condition>
    [[nodiscard]] bool WaitForTiming(Condition condition) {
        return WaitForFrameTiming(m_state, condition);
    }

    /// Until the panel shows a frame that the application has yet to draw.
    [[nodiscard]] bool WaitForFreshFrame() {
        const uint32_t unFrames = m_app->GetStatus().unFrames;
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return ReadFrameNumber(picture) > unFrames + 5;
               })
            .has_value();
    }

    /// Each new picture comes at a later vsync, the application's frames follow one another, and
    /// the cycle is the asynchronous one.
    void ExpectFramesInStepWithTheVsyncs() {
        EXPECT_TRUE(WaitForTiming([](const vr::FrameTiming_t& timing) {
            return (timing.unReprojectionFlags & vr::ReprojectionFlag_Async) != 0;
        }));

        std::optional<HeadsetPicture_t> previous = GetHeadsetPicture();
        ASSERT_TRUE(previous);
        for (int nPicture = 0; nPicture < 5; ++nPicture) {
            const std::optional<HeadsetPicture_t> next =
                WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                    return picture.ulNumber > previous->ulNumber;
                });
            ASSERT_TRUE(next);
            EXPECT_GT(next->ulVsync, previous->ulVsync);
            EXPECT_GE(ReadFrameNumber(*next), ReadFrameNumber(*previous));
            previous = next;
        }
        EXPECT_TRUE(WaitForFreshFrame());
    }

    const CGpuLog m_validation;
    CReadOnlySharedBlock<CompositorSharedState_t> m_state;
    std::optional<CChildProcess> m_compositor;
    std::optional<CSceneApp> m_app;
};

TEST_P(VendorDisplaySystem, FramesReachThePanelInStepWithItsVsyncsAndAreReprojected) {
    EXPECT_TRUE(WaitForCompositorLog(GetParam().pchDisplayLog));
    ExpectFramesInStepWithTheVsyncs();
}

TEST_P(VendorDisplaySystem, ARateChangeTakesEffectOrIsRefused) {
    CServerConnection listener;
    m_app->Quit();
    SetSetting("lumetra", "preferredRefreshRate", 90);
    StartApplication();
    if (GetParam().bChangesRate) {
        EXPECT_TRUE(WaitForCompositorLog("Updated HMD Prop_DisplayFrequency_Float to 90"));
        // Each mode that is set has its time from vsync to flip, from the new mode's timing.
        EXPECT_TRUE(WaitForCompositorLog("NvAPI: VSync2Flip = "));
        EXPECT_TRUE(
            WaitFor([&] { return std::abs(1 / m_state.Lock()->flFrameInterval - 90) < 0.1f; }));
    } else {
        EXPECT_TRUE(WaitForCompositorLog("Dynamically setting display mode is not supported."));
        EXPECT_TRUE(listener.WaitForEvent(vr::VREvent_Compositor_DisplayModeNotSupported));
    }
    EXPECT_TRUE(WaitForFreshFrame());
}

auto EachLibrary() {
    return testing::Values(
        VendorLibrary_t{"testbin/vendor/nvapi", "[NvAPI] Current headset frequency", true},
        VendorLibrary_t{"testbin/vendor/liquidvr", "LiquidVR: Driver version", false});
}

std::string NameLibrary(const testing::TestParamInfo<VendorLibrary_t>& info) {
    return info.param.bChangesRate ? "NvAPI" : "LiquidVR";
}

INSTANTIATE_TEST_SUITE_P(Libraries, VendorDisplaySystem, EachLibrary(), NameLibrary);

/// A display that has only two surfaces for the compositor, fewer than it would ask for.
class VendorDisplayWithTwoSurfaces : public VendorDisplaySystem {
protected:
    VendorDisplayWithTwoSurfaces() { m_control.value()->unSurfaceLimit = 2; }

    std::optional<CVendorControl> m_control = CVendorControl::Open();
};

TEST_P(VendorDisplayWithTwoSurfaces, TakesTurnsWithTheTwo) {
    ExpectFramesInStepWithTheVsyncs();
}

INSTANTIATE_TEST_SUITE_P(Libraries, VendorDisplayWithTwoSurfaces, EachLibrary(), NameLibrary);

/// The first library's display, on a driver that knows only the older, shorter mode records.
class NvAPIDisplayOfAnOlderDriver : public VendorDisplaySystem {
protected:
    NvAPIDisplayOfAnOlderDriver() { m_control.value()->bOlderNvAPIModeRecords = 1; }

    std::optional<CVendorControl> m_control = CVendorControl::Open();
};

TEST_P(NvAPIDisplayOfAnOlderDriver, ListsAndSetsItsModesInThoseRecords) {
    EXPECT_TRUE(WaitForCompositorLog("[NvAPI] Current headset frequency"));
    ExpectFramesInStepWithTheVsyncs();

    m_app->Quit();
    SetSetting("lumetra", "preferredRefreshRate", 90);
    StartApplication();
    EXPECT_TRUE(WaitForCompositorLog("Updated HMD Prop_DisplayFrequency_Float to 90"));
    EXPECT_TRUE(WaitFor([&] { return std::abs(1 / m_state.Lock()->flFrameInterval - 90) < 0.1f; }));
    EXPECT_TRUE(WaitForFreshFrame());
}

INSTANTIATE_TEST_SUITE_P(Libraries, NvAPIDisplayOfAnOlderDriver,
                         testing::Values(VendorLibrary_t{
                             "testbin/vendor/nvapi", "[NvAPI] Current headset frequency", true}),
                         [](const auto&) { return std::string("NvAPI"); });

/// The first library's display, on a driver of the version that the parameter gives.
class NvAPIDriverVersion : public StoppedSystem, public testing::WithParamInterface<uint32_t> {
protected:
    NvAPIDriverVersion() {
        SetVariable("LD_LIBRARY_PATH", BuildPath("testbin/vendor/nvapi"));
        m_control.value()->unNvAPIDriverVersion = GetParam();
    }

    std::optional<CVendorControl> m_control = CVendorControl::Open();
};

TEST_P(NvAPIDriverVersion, HasItsBlackLevelFixedOnlyFrom375To37594) {
    StartSystem();
    CChildProcess compositor = StartProgram({RuntimePath("bin/linux64/scenemixer")});
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Compositor render thread started"));
    const bool bFixed = GetParam() >= 37500 && GetParam() <= 37594;
    EXPECT_EQ(ReadFile(LogPath("scenemixer.txt"))
                      .find("Black level fixup enabled (detected known GPU/driver combination)") !=
                  std::string::npos,
              bFixed);
}

// The driver before the 375 drivers, their first and last, and the one after.
INSTANTIATE_TEST_SUITE_P(Drivers, NvAPIDriverVersion, testing::Values(37499, 37500, 37594, 37595));

/// The first library's display, whose cable and link the test has a hand on.
class NvAPIDisplaySystem : public VendorDisplaySystem {
protected:
    void Change(const std::function<void(VendorControl_t&)>& change) {
        change(*m_control.value().operator->());
        m_control.value()->changed.Set();
    }

    std::optional<CVendorControl> m_control = CVendorControl::Open();
};

TEST_P(NvAPIDisplaySystem, UnpluggingRepluggingAndALinkFailureAreReportedAndFramesResume) {
    struct Step_t {
        std::function<void(VendorControl_t&)> change;
        vr::EVREventType eEvent;
        uint64_t ulEventWord;
    };
    const Step_t steps[] = {
        {[](VendorControl_t& control) { control.bUnplugged = 1; },
         vr::VREvent_Compositor_DisplayDisconnected, 0},
        {[](VendorControl_t& control) { control.bUnplugged = 0; },
         vr::VREvent_Compositor_DisplayReconnected, 0},
        {[](VendorControl_t& control) {
             control.unContentProtectionEvent = 1;
             ++control.unContentProtectionSerial;
         },
         vr::VREvent_Compositor_HDCPError, 1},
        {[](VendorControl_t& control) {
             control.unContentProtectionEvent = 3; // Of a kind that the driver does not name.
             ++control.unContentProtectionSerial;
         },
         vr::VREvent_Compositor_HDCPError, 4},
    };
    for (const Step_t& step : steps) {
        CServerConnection listener;
        Change(step.change);
        const std::optional<VREventRecord_t> event = listener.WaitForEvent(step.eEvent);
        ASSERT_TRUE(event) << step.eEvent;
        EXPECT_EQ(event->data.rulWords[0], step.ulEventWord);
        if (step.eEvent != vr::VREvent_Compositor_DisplayDisconnected) {
            EXPECT_TRUE(WaitForFreshFrame()) << step.eEvent;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, NvAPIDisplaySystem,
                         testing::Values(VendorLibrary_t{
                             "testbin/vendor/nvapi", "[NvAPI] Current headset frequency", true}),
                         [](const auto&) { return std::string("NvAPI"); });

} // namespace
