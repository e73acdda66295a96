// The older runtime's headset driver as the server loads it from drivers/halden_legacy, with the
// stand-in's older API on the loader's path as the maker's runtime.

#include "haldensystem.h"
#include "support/openxr/xrapplication.h"
#include "support/sceneapp/sceneapp.h"
#include "support/waitfor.h"

#include "tandril/propertyaccessor.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace support;

namespace {

// The width and height of one eye's half of the panel. Two eyes side by side make a panel of 320 x
// 160.
constexpr uint32_t k_unEyeSide = 160;

class HaldenLegacy : public HaldenSystem {
protected:
    // Chooses the runtime and scripts its headset before a test starts the system, so the driver
    // finds both in place when it is loaded.
    HaldenLegacy() {
        UseRuntimeFrom(BuildPath("testbin/vendor/halden_legacy"));
        Control([](HaldenControl_t& control) {
            control.hmdDesc.resolution = {2 * k_unEyeSide, k_unEyeSide};
            // Up 1.0 and down 0.8: the view reaches further up than down.
            for (OvrFovPort_t& fov : control.hmdDesc.defaultEyeFov)
                fov = {1.0f, 0.8f, 1.0f, 1.0f};
        });
    }

    // A failed assertion here leaves only this function; the test that called it goes on, with the
    // failure recorded. The tests therefore wait for their own device line as well.
    void StartLegacy() {
        StartSystem();
        ASSERT_TRUE(WaitForServerLog("Loaded server driver halden_legacy"));
    }
};

TEST_F(HaldenLegacy, TheHeadsetIsTheSystemsHeadsetWithItsPanelAndCamera) {
    Control([](HaldenControl_t& control) {
        HaldenTracker_t& camera = control.tracking.trackers[0];
        // The checks below take 1.3 as the horizontal field of view in radians and 2.5 as the far
        // end of the tracking range in metres.
        camera.desc = {1.3f, 0.9f, 0.4f, 2.5f};
        camera.unFlags = OvrTracker_Connected | OvrTracker_PoseTracked;
        camera.pose = {{0, 0, 0, 1}, {0, 1.2f, -1.5f}};
        // The tracker filled in above is one of the runtime's trackers only once the count covers
        // it.
        control.tracking.unTrackerCount = 1;
    });
    StartLegacy();
    // The headset has to come first: the checks below address it as device 0 and its camera as
    // device 1. The camera's serial number is the headset's with a suffix.
    ASSERT_TRUE(WaitForServerLog("Device 0 is halden_legacy.HS0000000001"));
    ASSERT_TRUE(WaitForServerLog("Device 1 is halden_legacy.HS0000000001_Camera"));
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
    const vr::CPropertyAccessor properties = Properties();

    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(0);
    EXPECT_EQ(properties.Get<uint64_t>(ulHeadset, vr::Prop_CurrentUniverseId_Uint64), 1u);
    EXPECT_NEAR(properties.Get<float>(ulHeadset, vr::Prop_UserIpdMeters_Float), 0.064f, 1e-5f);
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_ManufacturerName_String), "Oculus");
    EXPECT_EQ(properties.GetString(ulHeadset, vr::Prop_NamedIconPathDeviceReady_String),
              "{halden_legacy}/icons/cv1_headset_ready.png");
    // The property names the icon relative to the driver, so this checks that the file is really
    // there among the driver's resources.
    EXPECT_TRUE(std::filesystem::is_regular_file(
        RuntimePath("drivers/halden_legacy/resources/icons/cv1_headset_ready.png")));

    // The system's top edge is the lower one in view, as for every other headset.
    float flLeft = 0, flRight = 0, flTop = 0, flBottom = 0;
    vr::VRSystem()->GetProjectionRaw(vr::Eye_Left, &flLeft, &flRight, &flTop, &flBottom);
    // Top is the negative of the downward tangent, 0.8, and bottom is the upward tangent, 1.0. A
    // driver that passed them on unswapped would give -1.0 and 0.8.
    EXPECT_FLOAT_EQ(flTop, -0.8f);
    EXPECT_FLOAT_EQ(flBottom, 1.0f);
    EXPECT_FLOAT_EQ(flLeft, -1.0f);

    const auto ulCamera = properties.TrackedDeviceToPropertyContainer(1);
    EXPECT_EQ(vr::VRSystem()->GetTrackedDeviceClass(1), vr::TrackedDeviceClass_TrackingReference);
    EXPECT_EQ(properties.GetString(ulCamera, vr::Prop_RenderModelName_String), "dk2_camera");
    // The property holds the half angle in degrees: 1.3 radians are about 74.48 degrees, and half
    // of that is about 37.24.
    EXPECT_NEAR(properties.Get<float>(ulCamera, vr::Prop_FieldOfViewLeftDegrees_Float),
                1.3f * 57.29578f / 2, 1e-3f);
    EXPECT_FLOAT_EQ(properties.Get<float>(ulCamera, vr::Prop_TrackingRangeMaximumMeters_Float),
                    2.5f);
    vr::TrackedDevicePose_t poses[2] = {};
    // Poses arrive some time after the devices do, so this asks again until both are valid. The
    // array then holds the poses of the last try, which the checks below use.
    EXPECT_TRUE(WaitFor([&] {
        vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseRaw, 0, poses, 2);
        return poses[0].bPoseIsValid && poses[1].bPoseIsValid;
    }));
    EXPECT_NEAR(poses[1].xfDeviceToAbsoluteTracking.m[2][3], -1.5f, 1e-4f);
    EXPECT_NEAR(poses[0].xfDeviceToAbsoluteTracking.m[1][3], 1.7f, 1e-4f);
}

TEST_F(HaldenLegacy, TheRuntimesOwnComplaintsEndInitAndNoRuntimeIsNoHeadset) {
    struct Case_t {
        const char* pchName;
        const char* pchErrorLine; ///< Null: the runtime logs none; "": there is no runtime.
        const char* pchServerLine;
    };
    // A complete error prefix in the runtime's log becomes the matching init error. A prefix
    // without its closing brace is no error, so the headset appears as usual. Without a runtime
    // the driver loads but adds no headset.
    const Case_t k_cases[] = {
        {"headset in use", "{ERR-079} The headset is in use",
         "error VRInitError_Driver_HmdInUse when initing driver halden_legacy"},
        {"runtime too old", "{ERR-001} Update the runtime",
         "error VRInitError_Driver_RuntimeOutOfDate when initing driver halden_legacy"},
        {"a prefix cut short", "{ERR-079 in use", "Device 0 is halden_legacy.HS0000000001"},
        {"no runtime", "", "Loaded server driver halden_legacy"},
    };
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        // The rounds share one log file. Were it left in place, the wait below could be satisfied
        // by a line from the round before.
        std::filesystem::remove(LogPath("trackhub.txt"));
        Control([&](HaldenControl_t& control) {
            control.initializeLog[0] = {k_nOvrLogLevelError, {}};
            HaldenControl_t::Copy(control.initializeLog[0].achText, c.pchErrorLine);
            control.unInitializeLogCount = 1;
        });
        UseRuntimeFrom(*c.pchErrorLine ? BuildPath("testbin/vendor/halden_legacy") : "");
        StartSystem();
        EXPECT_TRUE(WaitForServerLog(c.pchServerLine));
        // The server is stopped before its log is read, so that a missing device line means the
        // device never came and not that it was still on its way.
        ASSERT_TRUE(StopServer());
        const std::string sLog = ReadFile(LogPath("trackhub.txt"));
        // The case with the broken prefix expects the headset, so the check for its absence does
        // not apply.
        if (std::string_view(c.pchServerLine).starts_with("Device"))
            continue;
        EXPECT_EQ(sLog.find("Device 0 is halden_legacy"), std::string::npos);
    }
}

TEST_F(HaldenLegacy, ASceneAppsFramesReachThePanelThroughTheRuntimesCompositor) {
    StartLegacy();
    ASSERT_TRUE(WaitForServerLog("Device 0 is halden_legacy.HS0000000001"));
    // The compositor is started by the test, once the headset is there, and its render thread has
    // to be running before the application starts to submit.
    CChildProcess compositor = StartProgram({RuntimePath("bin/linux64/scenemixer")});
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Compositor render thread started"));
    CSceneApp app({"api vulkan"});
    const auto picture = WaitForEyes(k_red, k_green);
    ASSERT_TRUE(picture);
    // The picture holds both eyes side by side, 2 x 160 pixels wide.
    EXPECT_EQ(picture->unWidth, 2 * k_unEyeSide);
    uint32_t unFrames = 0;
    Control([&](const HaldenControl_t& control) {
        unFrames = control.frames.unCount;
        // Frames are looked up by a number counted from 0, so the last of unFrames is one less
        // than the count.
        const HaldenSeenFrame_t* pLast = control.frames.Find(unFrames - 1);
        // This returns from the lambda alone; the check after it still runs.
        ASSERT_TRUE(pLast);
        EXPECT_EQ(pLast->nFrameIndex, 0) << "the older runtime numbers no frames";
        EXPECT_GE(pLast->unLayerCount, 1u);
    });
    EXPECT_GT(unFrames, 0u);
}

TEST_F(HaldenLegacy, AnOpenXrApplicationSeesTheViewReachFurtherUpThanDown) {
    StartLegacy();
    ASSERT_TRUE(WaitForServerLog("Device 0 is halden_legacy.HS0000000001"));
    CXrApplication app;
    XR_CHECK(app.CreateSession());
    XR_CHECK(app.BeginSession());
    // The application has run no frame yet, so the views are located for the present time and not
    // for a predicted one.
    const auto info =
        Typed<XrViewLocateInfo>({.viewConfigurationType = app.k_eStereo,
                                 .displayTime = app.Now(),
                                 .space = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_LOCAL)});
    auto state = Typed<XrViewState>();
    std::vector views(2, Typed<XrView>());
    uint32_t unCount = 0;
    XR_CHECK(xrLocateViews(app.session, &info, &state, 2, &unCount, views.data()));
    for (const XrView& view : views) {
        // OpenXR gives angles and not tangents, negative below the axis: about 0.785 up and -0.675
        // down. Swapped edges would exchange the two sizes.
        EXPECT_NEAR(view.fov.angleUp, std::atan(1.0f), 1e-4f);
        EXPECT_NEAR(view.fov.angleDown, -std::atan(0.8f), 1e-4f);
    }
}

} // namespace
