// The outside headset while a scene application's frames reach the maker's compositor: its pose,
// the runtime's recenter and the eye distance follow each present.

#include "haldensystem.h"

#include "support/childprocess.h"
#include "support/sceneapp/sceneapp.h"

#include "gpu/device.h"

#include <cmath>

using namespace support;

namespace {

constexpr vr::TrackedDeviceIndex_t k_unHeadset = 0;

class HaldenPresents : public HaldenSystem {
protected:
    /// The headset, the compositor and a scene application drawing into it, all on the adapter
    /// that the runtime names.
    void StartFrames() {
        const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
        ASSERT_FALSE(adapters.empty());
        Control([&](HaldenControl_t& control) { control.ulAdapterLuid = adapters[0].ulLuid; });
        ASSERT_NO_FATAL_FAILURE(StartHeadset());
        m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "Compositor render thread started"));
        m_app.emplace();
    }

    static vr::TrackedDevicePose_t HeadPose(vr::ETrackingUniverseOrigin eOrigin) {
        vr::TrackedDevicePose_t pose{};
        vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(eOrigin, 0, &pose, 1);
        return pose;
    }

    std::optional<CChildProcess> m_compositor;
    std::optional<CSceneApp> m_app;
};

TEST_F(HaldenPresents, AClientSeesTheScriptedHead) {
    Control([](HaldenControl_t& control) {
        // A quarter turn about y, 0.3 m to the side.
        control.tracking.head.pose = {{0, 0.70710678f, 0, 0.70710678f}, {0.3f, 1.5f, 0}};
    });
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    ASSERT_TRUE(WaitFor([] {
        const vr::TrackedDevicePose_t pose = HeadPose(vr::TrackingUniverseRaw);
        return pose.bPoseIsValid &&
               std::abs(pose.xfDeviceToAbsoluteTracking.m[0][3] - 0.3f) < 1e-3 &&
               std::abs(pose.xfDeviceToAbsoluteTracking.m[0][2] - 1.0f) < 1e-3;
    }));
    // Without a valid orientation the head is lost.
    Control([](HaldenControl_t& control) {
        control.tracking.unHeadStatus &= ~uint32_t(OvrStatus_OrientationValid);
    });
    EXPECT_TRUE(WaitFor([] { return !HeadPose(vr::TrackingUniverseRaw).bPoseIsValid; }));
}

TEST_F(HaldenPresents, TheRuntimesRecenterMovesTheStandingOrigin) {
    Control([](HaldenControl_t& control) {
        control.tracking.head.pose = {{0, 0, 0, 1}, {0.4f, 1.6f, -0.2f}};
    });
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    const float flBefore = vr::VRSystem()->GetRawZeroPoseToStandingAbsoluteTrackingPose().m[0][3];
    Control([](HaldenControl_t& control) { control.sessionStatus.bShouldRecenter = true; });
    ASSERT_TRUE(WaitFor([&] {
        return vr::VRSystem()->GetRawZeroPoseToStandingAbsoluteTrackingPose().m[0][3] != flBefore;
    }));
    Control([](HaldenControl_t& control) { EXPECT_EQ(control.unRecenterFlagClears, 1u); });
}

TEST_F(HaldenPresents, TheEyeDistanceFollowsTheRuntimesEyes) {
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    const vr::CPropertyAccessor properties = Properties();
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unHeadset);
    const auto distance = [&] {
        return properties.TryGet<float>(ulHeadset, vr::Prop_UserIpdMeters_Float).value_or(0);
    };
    ASSERT_TRUE(WaitFor([&] { return std::abs(distance() - 0.064f) < 1e-6; }));
    Control([](HaldenControl_t& control) {
        control.eyeOffsets[OvrEye_Left].position.x = -0.0324f;
        control.eyeOffsets[OvrEye_Right].position.x = 0.0324f;
    });
    EXPECT_TRUE(WaitFor([&] { return std::abs(distance() - 0.0648f) < 1e-6; }));
}

TEST_F(HaldenPresents, AReplacementRuntimeHearsOfThePresents) {
    SetVariable("LD_PRELOAD",
                BuildPath("testbin/vendor/halden_replacement/VirtualDesktop.LibOVRRT64_1.so"));
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    const auto updates = [&] {
        uint32_t unUpdates = 0;
        Control([&](HaldenControl_t& control) { unUpdates = control.unThrottlingUpdates; });
        return unUpdates;
    };
    EXPECT_TRUE(WaitFor([&] { return updates() >= 10; }));
}

} // namespace
