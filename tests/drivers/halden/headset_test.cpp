// The outside maker's headset as the system's headset: what it tells about itself, its play area
// from the maker's guardian, and the taps on its shell.

#include "haldensystem.h"
#include "scriptedguardian.h"

#include "libovr/haldenruntime.h"

#include "vrcommon/sharedstate/inputvalue.h"
#include "vrcore/json.h"

#include "tandril/containerhandles.h"
#include "tandril/paths.h"

#include <cmath>
#include <set>

using namespace support;

namespace {

constexpr vr::TrackedDeviceIndex_t k_unHeadset = 0;

using HaldenHeadset = HaldenSystem;

TEST_F(HaldenHeadset, TheFirstConsumerHeadsetIsTheSystemsHeadset) {
    StartHeadset();
    vr::IVRSystem& system = *vr::VRSystem();
    EXPECT_EQ(system.GetTrackedDeviceClass(k_unHeadset), vr::TrackedDeviceClass_HMD);
    const vr::CPropertyAccessor properties = Properties();
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unHeadset);
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_ManufacturerName_String), "Oculus");
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_ResourceRoot_String), "halden");
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_ModelNumber_String),
              "Halden Simulated Headset");
    EXPECT_EQ(properties.Get<int32_t>(ulHeadset, vr::Prop_EdidVendorID_Int32), 53822);
    EXPECT_EQ(properties.Get<int32_t>(ulHeadset, vr::Prop_ExpectedTrackingReferenceCount_Int32), 2);
    EXPECT_EQ(properties.Get<int32_t>(ulHeadset, vr::Prop_HmdTrackingStyle_Int32), 2);
    EXPECT_TRUE(properties.Get<bool>(ulHeadset, vr::Prop_ContainsProximitySensor_Bool));
    EXPECT_EQ(properties.Get<uint64_t>(ulHeadset, vr::Prop_SupportedButtons_Uint64), 0xFCu);
    EXPECT_TRUE(properties.Get<bool>(ulHeadset, vr::Prop_DriverDirectModeSendsVsyncEvents_Bool));
    EXPECT_EQ(properties.Get<float>(ulHeadset, vr::Prop_DisplayFrequency_Float), 90.0f);
    EXPECT_EQ(properties.Get<uint64_t>(ulHeadset, vr::Prop_HardwareRevision_Uint64),
              uint64_t(OvrHmd_CV1));
    EXPECT_TRUE(properties.GetString(ulHeadset, vr::Prop_DriverProvidedChaperonePath_String)
                    .ends_with("/driver_halden.vrchap"));
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_Audio_DefaultPlaybackDeviceId_String),
              "{0.0.0.00000000}.{halden-out}");
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_Audio_DefaultRecordingDeviceId_String),
              "{0.0.1.00000000}.{halden-in}");
    // The meshes are the last that activation writes.
    for (uint32_t nMesh = vr::Prop_DisplayHiddenArea_First;
         nMesh < vr::Prop_DisplayHiddenArea_First + 6u; ++nMesh) {
        SCOPED_TRACE(nMesh);
        EXPECT_TRUE(WaitFor([&] {
            return !properties
                        .GetArray<vr::HmdVector2_t>(ulHeadset,
                                                    static_cast<vr::ETrackedDeviceProperty>(nMesh),
                                                    nullptr, vr::k_unHiddenAreaPropertyTag)
                        .empty();
        }));
    }
    // Until the first frame has shown the eyes apart.
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    properties.TryGet<float>(ulHeadset, vr::Prop_UserIpdMeters_Float, &eError);
    EXPECT_EQ(eError, vr::TrackedProp_NotYetAvailable);
}

TEST_F(HaldenHeadset, TheHeadsetsDisplayIsTheRuntimesPanel) {
    struct Case_t {
        int32_t nType;
        int32_t nWidth, nHeight;
        float flRate;
    };
    // The second panel is another size and rate, so that a size taken from anywhere but the
    // runtime's description of the headset shows.
    const Case_t k_cases[] = {
        {OvrHmd_CV1, 2160, 1200, 90},
        {OvrHmd_RiftS, 2560, 1440, 80},
    };
    PlugIn(k_usRiftProduct);
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.nType);
        Control([&](HaldenControl_t& control) {
            control.hmdDesc.nType = c.nType;
            control.hmdDesc.resolution = {c.nWidth, c.nHeight};
            control.hmdDesc.flDisplayRefreshRate = c.flRate;
        });
        StartHalden();
        ASSERT_TRUE(WaitForServerLog("Device 0 is halden."));
        // Utility clients are refused the display's place, so this one is a background client.
        ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
        vr::IVRSystem& system = *vr::VRSystem();
        EXPECT_EQ(system.GetTrackedDeviceClass(k_unHeadset), vr::TrackedDeviceClass_HMD);
        const vr::CPropertyAccessor properties = Properties();
        const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unHeadset);
        EXPECT_EQ(properties.Get<uint64_t>(ulHeadset, vr::Prop_HardwareRevision_Uint64),
                  uint64_t(c.nType));
        EXPECT_EQ(properties.Get<float>(ulHeadset, vr::Prop_DisplayFrequency_Float), c.flRate);

        vr::IVRExtendedDisplay* pDisplay = vr::VRExtendedDisplay();
        ASSERT_NE(pDisplay, nullptr);
        int32_t nX = 0, nY = 0;
        uint32_t unWidth = 0, unHeight = 0;
        ASSERT_TRUE(WaitFor([&] {
            pDisplay->GetWindowBounds(&nX, &nY, &unWidth, &unHeight);
            return unWidth != 0;
        }));
        EXPECT_EQ(nX, -1);
        EXPECT_EQ(nY, -1);
        EXPECT_EQ(unWidth, uint32_t(c.nWidth));
        EXPECT_EQ(unHeight, uint32_t(c.nHeight));
        // Each eye has its half of the panel, the left eye the left half.
        const uint32_t unHalf = uint32_t(c.nWidth / 2);
        for (const vr::EVREye eEye : {vr::Eye_Left, vr::Eye_Right}) {
            SCOPED_TRACE(eEye);
            uint32_t unEyeX = 0, unEyeY = 0, unEyeWidth = 0, unEyeHeight = 0;
            pDisplay->GetEyeOutputViewport(eEye, &unEyeX, &unEyeY, &unEyeWidth, &unEyeHeight);
            EXPECT_EQ(unEyeX, eEye == vr::Eye_Left ? 0u : unHalf);
            EXPECT_EQ(unEyeY, 0u);
            EXPECT_EQ(unEyeWidth, unHalf);
            EXPECT_EQ(unEyeHeight, uint32_t(c.nHeight));
        }
        vr::VR_ShutdownInternal();
        ASSERT_TRUE(StopServer());
    }
}

TEST_F(HaldenHeadset, AHeadsetWithoutItsSerialIsNeverPublished) {
    Control([](HaldenControl_t& control) { control.hmdDesc.achSerialNumber[0] = 0; });
    PlugIn(k_usRiftProduct);
    StartHalden();
    EXPECT_TRUE(WaitForServerLog("Failed to initialized Oculus device"));
    EXPECT_TRUE(WaitForServerLog(Refusal("OculusLinkNotEnabled", "VRInitError_Driver_Failed")));
    ASSERT_TRUE(StopServer());
    EXPECT_EQ(ServerLog().find("Device 0 is halden."), std::string::npos);
}

TEST_F(HaldenHeadset, EachTypeOfHeadsetTellsHowItIsTrackedAndShown) {
    struct Case_t {
        int32_t nType;
        bool bWillDriftInYaw;
        float flVsyncToPhotons; ///< Negative: not written.
        const char* pchProfile; ///< Null: not written.
        int32_t nCameras;
        int32_t nTrackingStyle;
        float flDashboardScale;
    };
    constexpr float k_flFrame = 1.0f / 90;
    const Case_t k_cases[] = {
        {OvrHmd_DK1, true, -1, nullptr, 2, 2, 1.0f},
        {OvrHmd_DK2, false, 0.00696f, "{halden}/input/rift_dk2.json", 2, 2, 1.0f},
        {OvrHmd_CV1, false, k_flFrame, "{halden}/input/rift_profile.json", 2, 2, 1.0f},
        {OvrHmd_RiftS, false, k_flFrame, "{halden}/input/rift_profile.json", 0, 3, 0.97f},
        {OvrHmd_Quest, false, k_flFrame, "{halden}/input/rift_profile.json", 0, 3, 1.0f},
    };
    PlugIn(k_usRiftProduct);
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.nType);
        Control([&](HaldenControl_t& control) { control.hmdDesc.nType = c.nType; });
        StartHalden();
        ASSERT_TRUE(WaitForServerLog("Device 0 is halden."));
        ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
        const vr::CPropertyAccessor properties = Properties();
        const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unHeadset);
        EXPECT_EQ(properties.Get<bool>(ulHeadset, vr::Prop_WillDriftInYaw_Bool), c.bWillDriftInYaw);
        const auto flPhotons =
            properties.TryGet<float>(ulHeadset, vr::Prop_SecondsFromVsyncToPhotons_Float);
        EXPECT_EQ(flPhotons.has_value(), c.flVsyncToPhotons >= 0);
        if (flPhotons && c.flVsyncToPhotons >= 0) {
            EXPECT_FLOAT_EQ(*flPhotons, c.flVsyncToPhotons);
        }
        EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_InputProfilePath_String),
                  c.pchProfile ? c.pchProfile : "");
        EXPECT_EQ(properties.Get<int32_t>(ulHeadset, vr::Prop_ExpectedTrackingReferenceCount_Int32),
                  c.nCameras);
        EXPECT_EQ(properties.Get<int32_t>(ulHeadset, vr::Prop_HmdTrackingStyle_Int32),
                  c.nTrackingStyle);
        EXPECT_FLOAT_EQ(properties.Get<float>(ulHeadset, vr::Prop_DashboardScale_Float),
                        c.flDashboardScale);
        EXPECT_EQ(properties.Get<uint64_t>(ulHeadset, vr::Prop_HardwareRevision_Uint64),
                  uint64_t(c.nType));
        vr::VR_ShutdownInternal();
        ASSERT_TRUE(StopServer());
    }
}

TEST_F(HaldenHeadset, AReplacementRuntimeInTheServerIsNamedAndMayThrottle) {
    SetVariable("LD_PRELOAD",
                BuildPath("testbin/vendor/halden_replacement/VirtualDesktop.LibOVRRT64_1.so"));
    StartHeadset();
    const vr::CPropertyAccessor properties = Properties();
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unHeadset);
    EXPECT_TRUE(properties.Get<bool>(ulHeadset, vr::Prop_Hmd_SupportsAppThrottling_Bool));
    EXPECT_FALSE(properties.Get<bool>(ulHeadset, vr::Prop_Hmd_AllowsSupersampleFiltering_Bool));
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_ActualTrackingSystemName_String),
              "oculus_virtualdesktop");
}

class HaldenPlayArea : public HaldenSystem {
protected:
    std::string FilePath() const {
        const vr::CPropertyAccessor properties = Properties();
        return properties.GetString(properties.TrackedDeviceToPropertyContainer(k_unHeadset),
                                    vr::Prop_DriverProvidedChaperonePath_String);
    }

    /// The universe of the play-area file; null while there is none.
    Json::Value ReadUniverse() const {
        Json::Value root;
        if (Json_ParseString(ReadFile(FilePath()), root) != JsonResult_Ok ||
            root["universes"].size() != 1)
            return {};
        return root["universes"][0];
    }

    uint64_t UniverseProperty() const {
        const vr::CPropertyAccessor properties = Properties();
        return properties.Get<uint64_t>(properties.TrackedDeviceToPropertyContainer(k_unHeadset),
                                        vr::Prop_CurrentUniverseId_Uint64);
    }

    uint32_t BoundaryReads() {
        uint32_t unReads = 0;
        Control([&](HaldenControl_t& control) { unReads = control.unBoundaryReads; });
        return unReads;
    }
};

TEST_F(HaldenPlayArea, TheGuardianIsWrittenAsThePlayAreaAndFollowed) {
    Guardian_t guardian;
    Control([&](HaldenControl_t& control) { guardian.Apply(control); });
    StartHeadset();
    const Json::Value universe = ReadUniverse();
    EXPECT_EQ(universe["universeID"].asUInt64(), guardian.UniverseId());
    EXPECT_EQ(UniverseProperty(), guardian.UniverseId());
    EXPECT_EQ(universe["play_area"][0].asFloat(), 3.0f);
    EXPECT_EQ(universe["play_area"][1].asFloat(), 2.0f);
    EXPECT_FLOAT_EQ(universe["standing"]["translation"][0].asFloat(), -Guardian_t::k_flCentreX);
    EXPECT_FLOAT_EQ(universe["standing"]["translation"][2].asFloat(), -Guardian_t::k_flCentreZ);
    EXPECT_FALSE(universe.isMember("seated"));
    // The points on the sides fall away: one wall for each side, about the standing origin.
    const float k_flCorners[][2] = {{-1.5f, -1}, {1.5f, -1}, {1.5f, 1}, {-1.5f, 1}};
    const Json::Value& walls = universe["collision_bounds"];
    ASSERT_EQ(walls.size(), 4u);
    for (Json::ArrayIndex unWall = 0; unWall < 4; ++unWall) {
        SCOPED_TRACE(unWall);
        const Json::Value& wall = walls[unWall];
        const float* pflFrom = k_flCorners[unWall];
        const float* pflTo = k_flCorners[(unWall + 1) % 4];
        EXPECT_NEAR(wall[0][0].asFloat(), pflFrom[0], 1e-5);
        EXPECT_NEAR(wall[0][2].asFloat(), pflFrom[1], 1e-5);
        EXPECT_FLOAT_EQ(wall[1][1].asFloat(), Guardian_t::k_flHeight);
        EXPECT_NEAR(wall[2][0].asFloat(), pflTo[0], 1e-5);
        EXPECT_NEAR(wall[2][2].asFloat(), pflTo[1], 1e-5);
    }
    // Applications get the same play area.
    float flWidth = 0, flDepth = 0;
    ASSERT_TRUE(WaitFor([&] {
        return vr::VRChaperone()->GetPlayAreaSize(&flWidth, &flDepth) && flWidth == 3.0f &&
               flDepth == 2.0f;
    }));

    // One point moves by its last bit: a new universe at the next check.
    guardian.outer[7].x = std::nextafter(guardian.outer[7].x, 10.0f);
    Control([&](HaldenControl_t& control) { guardian.Apply(control); });
    ASSERT_TRUE(WaitFor([&] { return UniverseProperty() == guardian.UniverseId(); }));
    EXPECT_EQ(ReadUniverse()["universeID"].asUInt64(), guardian.UniverseId());

    // Its visibility follows the runtime's.
    const vr::CPropertyAccessor properties = Properties();
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unHeadset);
    EXPECT_FALSE(properties.Get<bool>(ulHeadset, vr::Prop_DriverShowsCollisionBounds_Bool));
    Control([](HaldenControl_t& control) { control.bBoundaryVisible = 1; });
    EXPECT_TRUE(WaitFor(
        [&] { return properties.Get<bool>(ulHeadset, vr::Prop_DriverShowsCollisionBounds_Bool); }));
}

TEST_F(HaldenPlayArea, WithoutAGuardianTheStandingSquareIsWrittenOnce) {
    Control([](HaldenControl_t& control) {
        Guardian_t().Apply(control);
        control.playArea.nResult = OvrSuccess_BoundaryInvalid;
    });
    StartHeadset();
    const Json::Value universe = ReadUniverse();
    EXPECT_EQ(universe["universeID"].asUInt64(), 1u);
    EXPECT_EQ(UniverseProperty(), 1u);
    EXPECT_EQ(universe["play_area"][0].asFloat(), 1.0f);
    EXPECT_EQ(universe["play_area"][1].asFloat(), 1.0f);
    EXPECT_EQ(universe["collision_bounds"].size(), 4u);
    EXPECT_FLOAT_EQ(universe["collision_bounds"][0][1][1].asFloat(), 2.43f);
    EXPECT_TRUE(universe.isMember("seated"));

    // Two more checks that find no guardian write nothing.
    const uint32_t unReads = BoundaryReads();
    ASSERT_TRUE(WaitFor([&] { return BoundaryReads() >= unReads + 2; }));
    EXPECT_EQ(Count(ServerLog(), "Chaperone updated with universe ID"), 1u);

    // A guardian that appears is written at the next check.
    Guardian_t guardian;
    Control([&](HaldenControl_t& control) { guardian.Apply(control); });
    EXPECT_TRUE(WaitFor([&] { return UniverseProperty() == guardian.UniverseId(); }));
}

using HaldenRemote = HaldenSystem;

TEST_F(HaldenRemote, ItsButtonsAreTheHeadsetsWhileItIsConnected) {
    const auto held = [] {
        const vr::CPathAccessor paths(vr::VRPaths());
        const auto ulHeadset =
            vr::MakeContainerHandle(vr::ContainerKind_TrackedDevice, k_unHeadset);
        std::vector<bool> values;
        for (const char* pchPath : {"/input/remote_dpad/up/click", "/input/remote_dpad/down/click",
                                    "/input/remote_dpad/enter/click", "/input/remote_back/click"})
            values.push_back(paths.Get<InputValue_t>(ulHeadset, pchPath).unBoolean != 0);
        return values;
    };
    const auto setRemote = [&](bool bConnected, uint32_t unButtons) {
        Control([&](HaldenControl_t& control) {
            control.unConnectedControllers = bConnected ? uint32_t(OvrControllerType_Remote) : 0u;
            control.remoteInput.unButtons = unButtons;
        });
    };
    StartHeadset();
    setRemote(true, OvrButton_Up | OvrButton_Back);
    ASSERT_TRUE(WaitFor([&] { return held() == std::vector{true, false, false, true}; }));
    setRemote(true, OvrButton_Enter);
    ASSERT_TRUE(WaitFor([&] { return held() == std::vector{false, false, true, false}; }));
    ASSERT_TRUE(WaitForServerLog("Oculus remote HS0000000001 connected."));

    // Switched off, its buttons are no longer read.
    setRemote(false, OvrButton_Down);
    ASSERT_TRUE(WaitForServerLog("Oculus remote HS0000000001 disconnected."));
    const uint32_t unReads = [&] {
        uint32_t unCount = 0;
        Control([&](HaldenControl_t& control) { unCount = control.unSessionStatusReads; });
        return unCount;
    }();
    ASSERT_TRUE(WaitFor([&] {
        uint32_t unCount = 0;
        Control([&](HaldenControl_t& control) { unCount = control.unSessionStatusReads; });
        return unCount >= unReads + 10;
    }));
    EXPECT_EQ(held(), (std::vector{false, false, true, false}));
}

class HaldenTap : public HaldenSystem {
protected:
    /// m/s^2 on each axis: samples 20 ms apart still see a sharp step.
    static constexpr float k_flTapAcceleration = 20;
    /// A press is released at the first sample this long after it.
    static constexpr double k_dReleaseAfter = 0.1;

    /// The headset's tap button as the server holds it.
    InputValue_t Tap() const {
        const vr::CPathAccessor paths(vr::VRPaths());
        return paths.Get<InputValue_t>(
            vr::MakeContainerHandle(vr::ContainerKind_TrackedDevice, k_unHeadset),
            "/input/tap/click");
    }

    /// Steps of the head's acceleration, the first 0.05 s ahead of the runtime's clock, the
    /// others dGap apart; returns the first one's start on the runtime's clock.
    ///
    /// The sampling thread reads only the newest sample, so a step shorter than the time that a
    /// loaded machine keeps it waiting goes unseen. The first step is held that long; the others
    /// are short, so that they end well within the 0.15 s that makes them part of its press.
    double ScriptTaps(uint32_t unTaps, double dGap) {
        constexpr double k_dHeldStep = 0.02, k_dShortStep = 0.005;
        double dStart = 0;
        Control([&](HaldenControl_t& control) {
            // Read under the block's lock: a test that is late to write would otherwise put the
            // steps in the past, where no sample covers them.
            dStart = CHaldenRuntime::Now() + 0.05;
            for (uint32_t unTap = 0; unTap < unTaps; ++unTap)
                control.tracking.steps[unTap] = {
                    dStart + unTap * dGap,
                    unTap == 0 ? k_dHeldStep : k_dShortStep,
                    {k_flTapAcceleration, k_flTapAcceleration, k_flTapAcceleration}};
            control.tracking.unStepCount = unTaps;
        });
        return dStart;
    }

    struct Change_t {
        bool bPressed;
        double dArrival; ///< When the server took it, on the runtime's clock.
    };

    /// The presses and releases until the runtime's clock passes dUntil, and until as many as
    /// expected have come: on a busy machine the server's frame that takes one may come later.
    std::vector<Change_t> Watch(double dUntil, size_t unExpected) {
        std::vector<Change_t> changes;
        int64_t nLastTicks = Tap().nTimeTicks;
        EXPECT_TRUE(WaitFor([&] {
            const InputValue_t value = Tap();
            if (value.nTimeTicks != nLastTicks) {
                nLastTicks = value.nTimeTicks;
                changes.push_back(
                    {value.unBoolean != 0, CHaldenRuntime::ToRuntimeTime(value.nTimeTicks)});
            }
            return CHaldenRuntime::Now() > dUntil && changes.size() >= unExpected;
        }));
        return changes;
    }

    /// One press, then its release, as the samples from dTap on give them. The server takes each
    /// at its next frame, however late that is, so the arrivals only bound the samples from
    /// above: the exact sample of each is the detector's own test.
    static void ExpectOnePress(const std::vector<Change_t>& changes, double dTap) {
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_TRUE(changes[0].bPressed);
        EXPECT_FALSE(changes[1].bPressed);
        EXPECT_GE(changes[0].dArrival, dTap);
        EXPECT_GE(changes[1].dArrival, dTap + k_dReleaseAfter);
    }
};

TEST_F(HaldenTap, ATapOnTheShellIsAShortPress) {
    StartHeadset();
    constexpr double k_dWatched = 0.4;
    const double dSingle = ScriptTaps(1, 0);
    ExpectOnePress(Watch(dSingle + k_dWatched, 2), dSingle);

    // A second tap within 0.15 s of the first is the same press.
    constexpr double k_dGap = 0.12;
    const double dTwice = ScriptTaps(2, k_dGap);
    ExpectOnePress(Watch(dTwice + k_dGap + k_dWatched, 2), dTwice);

    // While the head turns, a tap is no tap.
    Control([](HaldenControl_t& control) { control.tracking.head.angularVelocity = {0.6f, 0, 0}; });
    EXPECT_TRUE(Watch(ScriptTaps(1, 0) + k_dWatched, 0).empty());
}

} // namespace
