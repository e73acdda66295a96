// The streamed headset and its controllers as an application sees them: the server runs the
// streaming driver and the headset program describes itself and tracks, each a process.

#include "support/tethra/tethrasystem.h"
#include "tethra/devices/oscread.h"
#include "tethra/driver_tethra/link/trldevicerecords.h"

#include "os/udpsocket.h"

#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace support;

namespace {

// Runs the streaming driver in a server and the headset program beside it, then checks through the
// application API what an application gets to see. StartHeadsetAndApplication brings the parts up
// in order; after that a test sends the headset text commands through Run and reads devices,
// poses, buttons, logs or OSC datagrams. Because every change crosses process borders, results are
// polled with WaitFor instead of being read once. Settings are written before the start, in
// constructors or at the top of a test. The derived fixtures add action manifests, hand trackers
// and finger bones on top of the same start.
class StreamedDevices : public TethraSystem {
protected:
    // The order matters: the socket has to be bound before its port can be read back and written
    // to the settings, and the settings have to be there before StartTethra runs.
    StreamedDevices() : TethraSystem("mid") {
        // The eye output's receiver, on a port of its own.
        m_oscReceiver.emplace(std::move(*os::CUdpSocket::CreateBlocking()));
        EXPECT_TRUE(m_oscReceiver->Bind({.unHost = 0x7f000001, .usPort = 0}));
        // Bounds each NextBundle call. Without it a blocking receive would hang a WaitFor loop
        // that has to send its gaze again.
        EXPECT_TRUE(m_oscReceiver->SetReceiveTimeout(std::chrono::milliseconds(500)));
        SetSetting("driver_tethra", "useOSC", true);
        SetSetting("driver_tethra", "shareEyeTrackingData", true);
        SetSetting("driver_tethra", "OSCOutPort", m_oscReceiver->LocalAddress()->usPort);
    }
    // A destructor's body runs before the members and the base class are destroyed, so the
    // application lets go of the API while m_headset and the fixture's base still exist.
    ~StreamedDevices() override { vr::VR_ShutdownInternal(); }

    // Returns void because the ASSERT macros return from this function only. A failure here does
    // not stop the test by itself, which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void StartHeadsetAndApplication(vr::EVRApplicationType eType = vr::VRApplication_Background) {
        StartTethra();
        // 2147483648 is 2^31, in microseconds nearly 36 minutes. The headset's timestamps
        // therefore lie far from the PC's clock in each test that starts this way.
        m_headset.emplace(StartHeadset({"--clock-offset", "2147483648"}));
        ASSERT_TRUE(m_headset->Ready());
        // m_sControllers is read here, so a derived fixture that wants another family has to set
        // it in its constructor.
        ASSERT_EQ(Run("controllers " + m_sControllers), "ok");
        ASSERT_EQ(Run("statics"), "ok");
        // A position followed by a quaternion in the order w, x, y, z. 0.9659258 is cos 15° and
        // 0.258819 is sin 15°, which makes a turn of 30° about y, the angle that the pose test
        // expects back.
        ASSERT_EQ(Run("pose head 0.1 1.6 -0.3 0.9659258 0 0.258819 0"), "ok");
        ASSERT_EQ(Run("rate 90"), "ok");
        // Until the headset's statics have reached the driver, the server has no headset to offer.
        vr::EVRInitError eError = vr::VRInitError_None;
        // Only the error for a headset that is not connected yet repeats the attempt. Success or
        // any other error ends the wait at once, and the assertion after the loop then shows the
        // actual code instead of a timeout.
        ASSERT_TRUE(WaitFor([&] {
            eError = vr::VR_Init(eType);
            return eError != vr::VRInitError_Driver_WirelessHmdNotConnected;
        }));
        ASSERT_EQ(eError, vr::VRInitError_None);
        // Initialising may succeed before the headset's properties are filled in. Tests compare
        // them right after this function, so it returns only when device 0 is a headset and its
        // version text has the expected start.
        ASSERT_TRUE(WaitFor([] {
            return vr::VRSystem()->GetTrackedDeviceClass(0) == vr::TrackedDeviceClass_HMD &&
                   StringProperty(0, vr::Prop_DriverVersion_String).starts_with("KV,");
        }));
    }

    // Needs m_headset to be filled, which StartHeadsetAndApplication does before its first
    // command.
    std::string Run(const std::string& sCommand) { return m_headset->Run(sCommand); }

    static std::string StringProperty(vr::TrackedDeviceIndex_t unDevice,
                                      vr::ETrackedDeviceProperty eProperty) {
        // The buffer is zeroed and no error is asked for, so a property that gives no text comes
        // back as an empty string. Callers that poll rely on this: an empty text just fails their
        // comparison and they try again.
        char rchText[256] = {};
        vr::VRSystem()->GetStringTrackedDeviceProperty(unDevice, eProperty, rchText,
                                                       sizeof(rchText), nullptr);
        return rchText;
    }

    // Reads the poses of all devices and returns the one asked for; the index must be below
    // k_unMaxTrackedDeviceCount. The raw universe and a prediction of 0 seconds keep the result
    // comparable with the coordinates sent to the headset.
    static vr::TrackedDevicePose_t Pose(vr::TrackedDeviceIndex_t unDevice) {
        vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount] = {};
        vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseRaw, 0, poses,
                                                        std::size(poses));
        return poses[unDevice];
    }

    /// The next OSC datagram, or an empty one after half a second.
    std::vector<std::byte> NextBundle() {
        // Starts larger than needed and is cut to the datagram's length. A receive that fails or
        // times out counts as length 0, which gives the empty result.
        std::vector<std::byte> buffer(16384);
        os::UdpAddress_t sender{};
        const os::CResult<size_t> size = m_oscReceiver->ReceiveFrom(buffer, sender);
        buffer.resize(size ? *size : 0);
        return buffer;
    }

    // Counts how often the text occurs in the headset's whole report. The search resumes one
    // character after each hit, so overlapping hits count too. Compare a count from before an
    // event with one from after it, as the report may already hold earlier texts.
    size_t DebugTexts(const std::string& sText) {
        const std::string sReport = Run("received");
        size_t unCount = 0;
        for (size_t unAt = sReport.find(sText); unAt != std::string::npos;
             unAt = sReport.find(sText, unAt + 1))
            ++unCount;
        return unCount;
    }

    std::optional<CHeadsetProgram> m_headset;
    std::optional<os::CUdpSocket> m_oscReceiver;
    /// The controllers that the headset describes.
    std::string m_sControllers = "touch";
};

TEST_F(StreamedDevices, TheHeadsetAppearsWithItsTypesPropertiesAndThePosesSent) {
    ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication());
    vr::IVRSystem& system = *vr::VRSystem();
    EXPECT_EQ(StringProperty(0, vr::Prop_DriverVersion_String), "KV,1;2;TethraSim 1.0");
    uint32_t unWidth = 0, unHeight = 0;
    system.GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    EXPECT_EQ(unWidth, 1832u);
    EXPECT_EQ(unHeight, 1920u);
    // 13,889 is the frame interval in microseconds, so the rate is 1,000,000 / 13,889 = 71.9994
    // Hz. A plain 72 would fail, because EXPECT_FLOAT_EQ allows only a few units in the last
    // place.
    EXPECT_FLOAT_EQ(
        system.GetFloatTrackedDeviceProperty(0, vr::Prop_DisplayFrequency_Float, nullptr),
        1'000'000.0f / 13'889);

    // The pose sent, across a headset clock 2^31 microseconds off the PC's.
    ASSERT_TRUE(WaitFor([] { return Pose(0).bPoseIsValid; }));
    const vr::TrackedDevicePose_t pose = Pose(0);
    // The fourth column holds the position. For a turn about y, m[0][0] is the cosine and m[0][2]
    // the sine, so atan2(0.5, 0.866) gives the 30 degrees sent.
    const auto& m = pose.xfDeviceToAbsoluteTracking.m;
    EXPECT_NEAR(m[0][3], 0.1, 0.001);
    EXPECT_NEAR(m[1][3], 1.6, 0.001);
    EXPECT_NEAR(m[2][3], -0.3, 0.001);
    // 30 degrees about y: within 0.1 degree.
    EXPECT_NEAR(std::atan2(m[0][2], m[0][0]) * 180 / M_PI, 30, 0.1);
    // The headset was given one pose that never moves, so its speed along x has to be zero in
    // spite of the clock offset.
    EXPECT_NEAR(pose.vVelocity.v[0], 0, 1e-6);
    // As a tracked headset reports it, so that the compositor places what follows the head.
    EXPECT_EQ(pose.eTrackingResult, vr::TrackingResult_Running_OK);
}

TEST_F(StreamedDevices, TheHeadsetsDebugRequestsReachTheSessionServer) {
    ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication());
    // An unknown method is enough to prove the round trip without causing any action: the reply
    // names the method and repeats id 1 from the request.
    std::array<char, 256> reply{};
    vr::VRDebug()->DriverDebugRequest(vr::k_unTrackedDeviceIndex_Hmd,
                                      R"(trlserver:{"id":1,"method":"reboot"})", reply.data(),
                                      reply.size());
    EXPECT_STREQ(reply.data(), R"({"error":"Unknown method: \"reboot\"","id":1})");
}

TEST_F(StreamedDevices, EachControllerAppearsOnceWithItsFamilysFiles) {
    ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication());
    vr::IVRSystem& system = *vr::VRSystem();
    // Returns a list and not the first match, so that a controller added twice shows up as size 2.
    // The search starts at 1 because index 0 is the headset. Role 1 is the left hand and role 2
    // the right.
    const auto ControllersOfRole = [&](int32_t nRole) {
        std::vector<vr::TrackedDeviceIndex_t> devices;
        for (vr::TrackedDeviceIndex_t unDevice = 1; unDevice < vr::k_unMaxTrackedDeviceCount;
             ++unDevice)
            if (system.GetTrackedDeviceClass(unDevice) == vr::TrackedDeviceClass_Controller &&
                system.GetInt32TrackedDeviceProperty(unDevice, vr::Prop_ControllerRoleHint_Int32,
                                                     nullptr) == nRole)
                devices.push_back(unDevice);
        return devices;
    };
    // The right controller must exist before the statics are sent a second time; otherwise that
    // description could be the one that creates it, and the check for duplicates would prove
    // nothing.
    ASSERT_TRUE(WaitFor([&] { return ControllersOfRole(2).size() == 1; }));
    // The headset describes its controllers again: still one of each.
    ASSERT_EQ(Run("statics"), "ok");
    ASSERT_TRUE(WaitFor([&] { return ControllersOfRole(1).size() == 1; }));
    const vr::TrackedDeviceIndex_t unRight = ControllersOfRole(2).at(0);
    EXPECT_EQ(StringProperty(unRight, vr::Prop_RenderModelName_String),
              "oculus_quest2_controller_right");
    EXPECT_EQ(StringProperty(unRight, vr::Prop_InputProfilePath_String),
              "{halden}/input/touch_profile.json");
    EXPECT_EQ(StringProperty(unRight, vr::Prop_ControllerType_String), "oculus_touch");
    // Looked at again after the second description: a controller added anew would make this 2.
    EXPECT_EQ(ControllersOfRole(2).size(), 1u);

    // The position moves only now, so an x within 1 mm of 0.2 comes from this command.
    ASSERT_EQ(Run("pose right 0.2 1.1 -0.4"), "ok");
    ASSERT_TRUE(WaitFor([&] {
        const vr::TrackedDevicePose_t pose = Pose(unRight);
        return pose.bPoseIsValid &&
               std::abs(pose.xfDeviceToAbsoluteTracking.m[0][3] - 0.2f) < 0.001f;
    }));
}

TEST_F(StreamedDevices, AFrameIdThatJumpsBackResetsTheStreamAndTellsTheHeadset) {
    ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication());
    // Stops the steady records. From here on the driver gets a frame id only when the test sends a
    // record with "track", so no other id can come between 5000 and 4994.
    ASSERT_EQ(Run("rate 0"), "ok");
    ASSERT_EQ(Run("field frameid 5000"), "ok");
    ASSERT_EQ(Run("track"), "ok");
    // The driver has to have taken 5000 as its last id before the smaller one is sent, as the
    // expected difference is 4994 - 5000 = -6.
    ASSERT_TRUE(WaitForLog("trackhub.txt", "wgp id (5000)"));
    // Earlier resets, perhaps one from the jump to 5000 itself, may already be in the report. Only
    // a count above this one shows that the step back was told to the headset.
    const size_t unBefore = DebugTexts("[TRLS] ResetVideoStream");
    ASSERT_EQ(Run("field frameid 4994"), "ok");
    ASSERT_EQ(Run("track"), "ok");
    EXPECT_TRUE(WaitForLog("trackhub.txt",
                           "Reset video stream because frame ID was not what we "
                           "expected. wgp id (4994) - last id (5000) = diff: (-6)"));
    EXPECT_TRUE(WaitFor([&] { return DebugTexts("[TRLS] ResetVideoStream") > unBefore; }));
}

TEST_F(StreamedDevices, AGazeReachesTheOscReceiver) {
    ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication());
    // A record within 5 ms of the last bundle sends none, so each wait sends again.
    std::vector<std::byte> bundle;
    // Each round sends the gaze and then waits up to half a second for a datagram. A round without
    // one, or with a bundle that lacks the parameter, leads to another try.
    ASSERT_TRUE(WaitFor([&] {
        Run("eye 1 0 -1");
        bundle = NextBundle();
        return osctest::FloatIn(bundle, "/avatar/parameters/LeftEyeX").has_value();
    }));
    EXPECT_FLOAT_EQ(*osctest::FloatIn(bundle, "/avatar/parameters/LeftEyeX"), 1.0f);
    EXPECT_TRUE(osctest::FloatIn(bundle, "/avatar/parameters/LeftEyeLid").has_value());

    ASSERT_TRUE(WaitFor([&] {
        Run("eye 0 0 -1 62");
        bundle = NextBundle();
        // Bundles of the first gaze carry 1, and a bundle without the parameter is taken as 1 as
        // well, so neither can end the wait. Only a bundle of the second gaze gives 0, and that
        // one is then checked for the missing lid value.
        return osctest::FloatIn(bundle, "/avatar/parameters/LeftEyeX").value_or(1) == 0;
    }));
    EXPECT_FALSE(osctest::FloatIn(bundle, "/avatar/parameters/LeftEyeLid").has_value());
}

TEST_F(StreamedDevices, AHandTrackerIsAddedWithItsOwnFiles) {
    ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication());
    // The headset's commands count hands from 0, left then right, while role hints use 1 for left
    // and 2 for right. Hand 0 here therefore has to appear as a device with role hint 1.
    ASSERT_EQ(Run("hands 0 1"), "ok");
    vr::IVRSystem& system = *vr::VRSystem();
    // Finds the tracker by its controller type, because its device class is the same as that of an
    // ordinary controller.
    const auto Tracker = [&]() -> std::optional<vr::TrackedDeviceIndex_t> {
        for (vr::TrackedDeviceIndex_t unDevice = 1; unDevice < vr::k_unMaxTrackedDeviceCount;
             ++unDevice)
            if (system.GetTrackedDeviceClass(unDevice) == vr::TrackedDeviceClass_Controller &&
                StringProperty(unDevice, vr::Prop_ControllerType_String) ==
                    "trl_hand_interaction_augmented")
                return unDevice;
        return std::nullopt;
    };
    ASSERT_TRUE(WaitFor([&] { return Tracker().has_value(); }));
    EXPECT_EQ(StringProperty(*Tracker(), vr::Prop_InputProfilePath_String),
              "{tethra}/input/trl_hand_interaction_augmented_input_profile.json");
    EXPECT_EQ(StringProperty(*Tracker(), vr::Prop_RenderModelName_String),
              "{tethra}/rendermodels/shuttlecock");
    EXPECT_EQ(system.GetInt32TrackedDeviceProperty(*Tracker(), vr::Prop_ControllerRoleHint_Int32,
                                                   nullptr),
              1);
}

TEST_F(StreamedDevices, AHapticPulseReachesTheHeadsetAsAHapticRecord) {
    ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication());
    vr::IVRSystem& system = *vr::VRSystem();
    std::optional<vr::TrackedDeviceIndex_t> right;
    ASSERT_TRUE(WaitFor([&] {
        for (vr::TrackedDeviceIndex_t unDevice = 1; unDevice < vr::k_unMaxTrackedDeviceCount;
             ++unDevice)
            if (system.GetInt32TrackedDeviceProperty(unDevice, vr::Prop_ControllerRoleHint_Int32,
                                                     nullptr) == 2)
                right = unDevice;
        return right.has_value();
    }));
    Json::Value haptics;
    // Triggers a pulse on each poll until two records have arrived, since the counter can be
    // checked only between two of them.
    ASSERT_TRUE(WaitFor([&] {
        system.TriggerHapticPulse(*right, 0, 3000);
        haptics = m_headset->Received()["haptics"];
        return haptics.size() >= 2;
    }));
    EXPECT_EQ(haptics[1]["counter"].asInt(), haptics[0]["counter"].asInt() + 1);
    // The record counts hands from 0, so the right controller, whose role hint is 2, is hand 1
    // here.
    EXPECT_EQ(haptics[0]["hand"].asInt(), 1);
    EXPECT_GT(haptics[0]["duration"].asFloat(), 0);
}

// An application's own actions, bound to the right controller's A button and its haptic.
class StreamedInput : public StreamedDevices {
protected:
    // Both files are written before the manifest is set, and they share a folder because
    // binding_url is given relative to the manifest. The controller type in them has to be the one
    // that the "touch" controllers report, or the binding would not apply.
    void StartWithActions() {
        ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication(vr::VRApplication_Scene));
        support::WriteFile(TempPath("actions.json"), R"({
  "default_bindings": [{"controller_type": "oculus_touch", "binding_url": "touch.json"}],
  "action_sets": [{"name": "/actions/main"}],
  "actions": [{"name": "/actions/main/in/a", "type": "boolean"},
              {"name": "/actions/main/out/buzz", "type": "vibration"}]})");
        support::WriteFile(TempPath("touch.json"), R"({"controller_type": "oculus_touch",
  "bindings": {"/actions/main": {"sources": [
    {"path": "/user/hand/right/input/a", "mode": "button",
     "inputs": {"click": {"output": "/actions/main/in/a"}}}],
  "haptics": [{"path": "/user/hand/right/output/haptic", "output": "/actions/main/out/buzz"}]}}})");
        ASSERT_EQ(vr::VRInput()->SetActionManifestPath(TempPath("actions.json").c_str()),
                  vr::VRInputError_None);
        // The binding takes effect some time after the manifest is accepted. Without this wait a
        // test could send its input while the action is still inactive and miss the press.
        ASSERT_TRUE(WaitFor([&] { return Read("a").bActive; }));
    }

    static vr::PathHandle_t Handle(const std::string& sPath) {
        // Stays 0 if the lookup writes nothing, so an unknown name ends up as an invalid handle in
        // the calls that use it.
        vr::PathHandle_t ulHandle = 0;
        vr::VRInput()->GetActionHandle(sPath.c_str(), &ulHandle);
        return ulHandle;
    }

    /// The action after one update of the set.
    static vr::DigitalActionData_t Read(const std::string& sAction) {
        const vr::ActiveActionSet_t set{.ulActionSet = Handle("/actions/main")};
        // bChanged describes the step made by this update. Each Read makes one, so a caller that
        // counts presses has to look at the result of every Read and must not drop one.
        vr::VRInput()->UpdateActionState(&set, sizeof(set), 1);
        vr::DigitalActionData_t data{};
        vr::VRInput()->GetDigitalActionData(Handle("/actions/main/in/" + sAction), &data,
                                            sizeof(data), 0);
        return data;
    }
};

TEST_F(StreamedInput, TheRightControllersFirstClickBitPressesAOncePerPress) {
    ASSERT_NO_FATAL_FAILURE(StartWithActions());
    // With the steady records off, each "track" sends a single record, so the test decides how
    // many records carry the held button.
    ASSERT_EQ(Run("rate 0"), "ok");
    int nPresses = 0;
    // Counts a press only where the state is down and has just changed; a release changes too, but
    // its state is up. The waits and loops below all read through this lambda so that no update
    // escapes the count.
    const auto ReadA = [&] {
        const vr::DigitalActionData_t a = Read("a");
        nPresses += a.bState && a.bChanged;
        return a.bState;
    };
    // The arguments are the hand, the click bits and the touch bits: hand 1 with click bit 0 set
    // and no touches.
    ASSERT_EQ(Run("input 1 1 0"), "ok");
    ASSERT_EQ(Run("track"), "ok");
    ASSERT_TRUE(WaitFor(ReadA));
    // Held through twenty more records: still the one press.
    for (int nRecord = 0; nRecord < 20; ++nRecord) {
        ASSERT_EQ(Run("track"), "ok");
        // Five reads for each of 20 records make 100 updates. All have to show the button down,
        // and none may count as a new press.
        for (int nRead = 0; nRead < 5; ++nRead)
            EXPECT_TRUE(ReadA());
    }
    ASSERT_EQ(Run("input 1 0 0"), "ok");
    ASSERT_EQ(Run("track"), "ok");
    EXPECT_TRUE(WaitFor([&] { return !ReadA(); }));
    EXPECT_EQ(nPresses, 1);
}

TEST_F(StreamedInput, AVibrationReachesTheHeadsetAsHapticRecordsCountedOneAbove) {
    ASSERT_NO_FATAL_FAILURE(StartWithActions());
    const auto Buzz = [] {
        return vr::VRInput()->TriggerHapticVibrationAction(Handle("/actions/main/out/buzz"), 0,
                                                           2.5f, 160, 0.5f, 0);
    };
    ASSERT_EQ(Buzz(), vr::VRInputError_None);
    Json::Value haptics;
    // The assignment inside the condition keeps the report that ended the wait, so the checks
    // below see the same records. The second vibration is triggered only after the first has
    // arrived, which keeps them two records in a known order.
    ASSERT_TRUE(WaitFor([&] { return (haptics = m_headset->Received()["haptics"]).size() >= 1; }));
    ASSERT_EQ(Buzz(), vr::VRInputError_None);
    ASSERT_TRUE(WaitFor([&] { return (haptics = m_headset->Received()["haptics"]).size() >= 2; }));
    // Duration, frequency and amplitude have to come back exactly as they were passed to the
    // action: 2.5, 160 and 0.5.
    for (const Json::Value& haptic : haptics) {
        EXPECT_EQ(haptic["hand"].asInt(), 1);
        EXPECT_FLOAT_EQ(haptic["frequency"].asFloat(), 160);
        EXPECT_FLOAT_EQ(haptic["duration"].asFloat(), 2.5f);
        EXPECT_FLOAT_EQ(haptic["amplitude"].asFloat(), 0.5f);
    }
    EXPECT_EQ(haptics[1]["counter"].asInt(), haptics[0]["counter"].asInt() + 1);
}

// The headset's button and its proximity sensor as the headset's button state. The system
// button is the system's own, so applications see it only where the settings say so.
TEST_F(StreamedDevices, TheHeadsetsButtonPressesSystemAndItsSilenceEndsProximity) {
    SetSetting("lumetra", "sendSystemButtonToAllApps", true);
    ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication());
    // A state that cannot be read counts as not pressed. The tests for a released button therefore
    // come after one that saw the same button pressed.
    const auto Pressed = [](vr::EVRButtonId eButton) {
        vr::VRControllerState_t state{};
        return vr::VRSystem()->GetControllerState(0, &state, sizeof(state)) &&
               (state.ulButtonsPressed & vr::ButtonMask(eButton));
    };
    // No command switches proximity on: it is expected as soon as the headset's records arrive, to
    // end when they stop and to return when they resume.
    ASSERT_TRUE(WaitFor([&] { return Pressed(vr::k_EButton_ProximitySensor); }));
    ASSERT_EQ(Run("field buttons 1"), "ok");
    EXPECT_TRUE(WaitFor([&] { return Pressed(vr::k_EButton_System); }));
    ASSERT_EQ(Run("field buttons 0"), "ok");
    EXPECT_TRUE(WaitFor([&] { return !Pressed(vr::k_EButton_System); }));

    ASSERT_EQ(Run("silence on"), "ok");
    EXPECT_TRUE(WaitFor([&] { return !Pressed(vr::k_EButton_ProximitySensor); }));
    ASSERT_EQ(Run("silence off"), "ok");
    EXPECT_TRUE(WaitFor([&] { return Pressed(vr::k_EButton_ProximitySensor); }));
}

// Both hands switched to their hand trackers, whose gestures, poses and bones an application
// reads through its own actions.
class StreamedHands : public StreamedInput {
protected:
    // The bones' bytes count up from this value: 7, 8, 9 and so on. The headset gets only the
    // first value and the test rebuilds the same bytes, so both must use this constant.
    static constexpr int k_nFirstBoneByte = 7;

    // Does the work of StartWithActions for hand trackers: it starts the application, notes the
    // left controller, switches both hands and then binds the actions to the trackers' type.
    void StartWithHandTrackers() {
        SetSetting("lumetra", "sendSystemButtonToAllApps", true);
        // A scene application would read the poses of its frames, and no compositor runs here.
        ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication(vr::VRApplication_Background));
        ASSERT_EQ(Run("pose left 0 0 0"), "ok");
        ASSERT_TRUE(WaitFor([&] { return Controller(1, "oculus_touch").has_value(); }));
        // Noted before the hands are switched, while the controller is known to be there. A later
        // test needs the index to see that this very device disconnects.
        m_unLeftController = *Controller(1, "oculus_touch");
        // The "hands" commands announce a tracker for each hand, and the "kind" fields then ask
        // for it in place of the controller.
        for (const char* pchCommand : {"hands 0 1", "hands 1 1", "field kind0 1", "field kind1 1"})
            ASSERT_EQ(Run(pchCommand), "ok");
        support::WriteFile(TempPath("actions.json"), R"({
  "default_bindings": [{"controller_type": "trl_hand_interaction_augmented",
                        "binding_url": "hands.json"}],
  "action_sets": [{"name": "/actions/main"}],
  "actions": [{"name": "/actions/main/in/point", "type": "boolean"},
              {"name": "/actions/main/in/point_value", "type": "vector1"},
              {"name": "/actions/main/in/middle", "type": "boolean"},
              {"name": "/actions/main/in/middle_value", "type": "vector1"},
              {"name": "/actions/main/in/system", "type": "boolean"},
              {"name": "/actions/main/in/right_system", "type": "boolean"},
              {"name": "/actions/main/in/tip", "type": "pose"},
              {"name": "/actions/main/in/grip", "type": "pose"},
              {"name": "/actions/main/in/skeleton", "type": "skeleton",
               "skeleton": "/skeleton/hand/left"}]})");
        // A source in trigger mode feeds two actions, the click as a boolean and the pull as a
        // value. The system inputs of the two hands go to separate actions, so a test can tell
        // which hand pressed.
        support::WriteFile(TempPath("hands.json"), R"({
  "controller_type": "trl_hand_interaction_augmented",
  "bindings": {"/actions/main": {
    "sources": [
      {"path": "/user/hand/left/input/index_point", "mode": "trigger",
       "inputs": {"click": {"output": "/actions/main/in/point"},
                  "pull": {"output": "/actions/main/in/point_value"}}},
      {"path": "/user/hand/left/input/middle_pinch", "mode": "trigger",
       "inputs": {"click": {"output": "/actions/main/in/middle"},
                  "pull": {"output": "/actions/main/in/middle_value"}}},
      {"path": "/user/hand/left/input/system", "mode": "button",
       "inputs": {"click": {"output": "/actions/main/in/system"}}},
      {"path": "/user/hand/right/input/system", "mode": "button",
       "inputs": {"click": {"output": "/actions/main/in/right_system"}}}],
    "poses": [{"path": "/user/hand/left/pose/tip", "output": "/actions/main/in/tip"},
              {"path": "/user/hand/left/pose/grip", "output": "/actions/main/in/grip"}],
    "skeleton": [{"path": "/user/hand/left/input/skeleton/left",
                  "output": "/actions/main/in/skeleton"}]}}})");
        ASSERT_EQ(vr::VRInput()->SetActionManifestPath(TempPath("actions.json").c_str()),
                  vr::VRInputError_None);
        // The bindings name only the tracker's controller type, so an active action also shows
        // that the left tracker exists and is bound.
        ASSERT_TRUE(WaitFor([&] { return Read("point").bActive; }));
    }

    // Asks for both role and type, because a hand's controller and its tracker have the same role:
    // with role 1 alone, the left "oculus_touch" device could be returned for the tracker. It does
    // not look at whether the device is connected.
    static std::optional<vr::TrackedDeviceIndex_t> Controller(int32_t nRole,
                                                              const std::string& sType) {
        for (vr::TrackedDeviceIndex_t unDevice = 1; unDevice < vr::k_unMaxTrackedDeviceCount;
             ++unDevice)
            if (vr::VRSystem()->GetInt32TrackedDeviceProperty(
                    unDevice, vr::Prop_ControllerRoleHint_Int32, nullptr) == nRole &&
                StringProperty(unDevice, vr::Prop_ControllerType_String) == sType)
                return unDevice;
        return std::nullopt;
    }

    // Makes no update of its own and gives the value as of the last Read, so a Read has to come
    // first.
    static float Value(const std::string& sAction) {
        vr::AnalogActionData_t data{};
        vr::VRInput()->GetAnalogActionData(Handle("/actions/main/in/" + sAction), &data,
                                           sizeof(data), 0);
        return data.x;
    }

    // Takes the position from the fourth column of the pose. The data starts zeroed, so a pose
    // that was never delivered reads as the origin, which no expected position here equals.
    static vr::HmdVector3_t Position(const std::string& sAction) {
        vr::PoseActionData_t data{};
        vr::VRInput()->GetPoseActionDataNow(Handle("/actions/main/in/" + sAction),
                                            vr::TrackingUniverseRaw, &data, sizeof(data), 0);
        const auto& m = data.pose.xfDeviceToAbsoluteTracking.m;
        return {m[0][3], m[1][3], m[2][3]};
    }

    vr::TrackedDeviceIndex_t m_unLeftController = 0;
};

TEST_F(StreamedHands, TheWantedKindSwitchesTheHandToItsTrackerAndTheControllerDisconnects) {
    ASSERT_NO_FATAL_FAILURE(StartWithHandTrackers());
    // Both conditions have to hold in the same poll: the tracker is connected and the controller
    // noted earlier is not.
    EXPECT_TRUE(WaitFor([&] {
        const auto tracker = Controller(1, "trl_hand_interaction_augmented");
        return tracker && vr::VRSystem()->IsTrackedDeviceConnected(*tracker) &&
               !vr::VRSystem()->IsTrackedDeviceConnected(m_unLeftController);
    }));
}

TEST_F(StreamedHands, HandsThatAppearAskTheSystemForTheDashboardTutorial) {
    ASSERT_NO_FATAL_FAILURE(StartWithHandTrackers());
    // The request goes to the compositor's system layer once, whichever hand came first.
    ASSERT_TRUE(WaitFor([&] {
        // Waits for both hands, so that the second one has had its chance to cause another request
        // before the log is searched.
        return Controller(1, "trl_hand_interaction_augmented") &&
               Controller(2, "trl_hand_interaction_augmented");
    }));
    EXPECT_TRUE(WaitForLog("trackhub.txt", "Requesting dashboard tutorial"));
    const std::string sLog = support::ReadFile(LogPath("trackhub.txt"));
    // The first and the last occurrence are the same only if there is one. Both searches would
    // also agree on a log without the text, so the wait above has to find it first.
    EXPECT_EQ(sLog.find("Requesting dashboard tutorial"),
              sLog.rfind("Requesting dashboard tutorial"));
}

TEST_F(StreamedHands, GesturesPosesAndBonesReachTheApplication) {
    ASSERT_NO_FATAL_FAILURE(StartWithHandTrackers());
    // Index point, middle pinch and the system gesture on both hands.
    const std::string sFlags = std::to_string(0x22 | 0x10);
    // The flags travel as decimal text: 0x22 | 0x10 is 0x32, so the command reads "hand 1 50". The
    // right hand goes first, so its system gesture has already been sent when the left hand's
    // results are awaited.
    ASSERT_EQ(Run("hand 1 " + sFlags), "ok");
    // After the flags come the first bone byte and two positions, the tip at (0.1, 1.2, -0.3) and
    // the grip at (0.15, 1.1, -0.25). The same numbers are expected from the two pose actions.
    ASSERT_EQ(Run("hand 0 " + sFlags + " " + std::to_string(k_nFirstBoneByte) +
                  " 0.1 1.2 -0.3 0.15 1.1 -0.25"),
              "ok");
    // The gestures' components, and the poses that the driver's hand thread makes from the bones,
    // are updated apart: wait for all of them.
    const auto Near = [](const vr::HmdVector3_t& v, float x, float z) {
        // Compares only x and z, enough to know that the new poses have arrived; the tip's height
        // is checked after the wait.
        return std::abs(v.v[0] - x) < 0.001f && std::abs(v.v[2] - z) < 0.001f;
    };
    EXPECT_TRUE(WaitFor([&] {
        return Read("point").bState && Read("middle").bState && Read("system").bState &&
               Near(Position("tip"), 0.1f, -0.3f) && Near(Position("grip"), 0.15f, -0.25f);
    }));
    EXPECT_FLOAT_EQ(Value("point_value"), 1.0f);
    EXPECT_FLOAT_EQ(Value("middle_value"), 1.0f);
    EXPECT_TRUE(Read("system").bState);
    // The right hand was sent the same system flag, yet only the left hand's gesture is expected
    // to press the system input.
    EXPECT_FALSE(Read("right_system").bState);

    const vr::HmdVector3_t tip = Position("tip"), grip = Position("grip");
    EXPECT_NEAR(tip.v[0], 0.1, 0.001);
    EXPECT_NEAR(tip.v[1], 1.2, 0.001);
    EXPECT_NEAR(tip.v[2], -0.3, 0.001);
    EXPECT_NEAR(grip.v[0], 0.15, 0.001);
    EXPECT_NEAR(grip.v[2], -0.25, 0.001);

    std::array<std::byte, k_unTRLCompactSkeletonSize> skeleton;
    for (size_t unByte = 0; unByte < skeleton.size(); ++unByte)
        skeleton[unByte] = static_cast<std::byte>(k_nFirstBoneByte + unByte);
    // Decodes the rebuilt bytes into the expected bones, so the test needs no table of its own
    // with bone values.
    const TRLHandSkeleton_t sent = TRLHandSkeletonFromRecord(skeleton);
    std::array<vr::VRBoneTransform_t, k_unTRLHandBones> bones{};
    ASSERT_EQ(vr::VRInput()->GetSkeletalBoneData(
                  Handle("/actions/main/in/skeleton"), vr::SkeletalTransformSpace_Parent,
                  vr::SkeletalMotionRange_WithoutController, bones.data(), k_unTRLHandBones),
              vr::VRInputError_None);
    for (size_t unBone = 0; unBone < k_unTRLHandBones; ++unBone) {
        SCOPED_TRACE(unBone);
        for (size_t unAxis = 0; unAxis < 3; ++unAxis)
            EXPECT_NEAR(bones[unBone].position.v[unAxis], sent[unBone].position[unAxis], 1e-5);
        // The decoded orientation is ordered w, x, y, z, so index 0 is compared with w and index 3
        // with z.
        EXPECT_NEAR(bones[unBone].orientation.w, sent[unBone].orientation[0], 1e-5);
        EXPECT_NEAR(bones[unBone].orientation.z, sent[unBone].orientation[3], 1e-5);
    }
}

// An application that reads both controllers' hands through skeleton actions.
class StreamedControllerHands : public StreamedDevices {
protected:
    // The controller type has to belong to the family in m_sControllers: "touch" reports
    // "oculus_touch", and the "veyra" fixture passes "veyra_controller". With a mismatch the
    // binding would not apply and the wait at the end would fail.
    void StartWithSkeletons(const std::string& sControllerType = "oculus_touch") {
        ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication(vr::VRApplication_Scene));
        support::WriteFile(TempPath("actions.json"), R"({
  "default_bindings": [{"controller_type": ")" + sControllerType +
                                                         R"(", "binding_url": "hand.json"}],
  "action_sets": [{"name": "/actions/main"}],
  "actions": [{"name": "/actions/main/in/left", "type": "skeleton",
               "skeleton": "/skeleton/hand/left"},
              {"name": "/actions/main/in/right", "type": "skeleton",
               "skeleton": "/skeleton/hand/right"}]})");
        support::WriteFile(TempPath("hand.json"), R"({"controller_type": ")" + sControllerType +
                                                      R"(",
  "bindings": {"/actions/main": {"skeleton": [
    {"path": "/user/hand/left/input/skeleton/left", "output": "/actions/main/in/left"},
    {"path": "/user/hand/right/input/skeleton/right", "output": "/actions/main/in/right"}]}}})");
        ASSERT_EQ(vr::VRInput()->SetActionManifestPath(TempPath("actions.json").c_str()),
                  vr::VRInputError_None);
        // Bones gives nothing until a hand's skeleton can be read. The tests dereference its
        // result directly and depend on this wait for both hands.
        ASSERT_TRUE(WaitFor([&] { return Bones("right") && Bones("left"); }));
    }

    /// The hand's bones on the controller, or without it, after one update of the set.
    static std::optional<std::array<vr::VRBoneTransform_t, k_unTRLHandBones>>
    Bones(const std::string& sHand,
          vr::EVRSkeletalMotionRange eRange = vr::SkeletalMotionRange_WithController) {
        const vr::ActiveActionSet_t set{.ulActionSet = Handle("/actions/main")};
        // Each call updates the set once, so readings of the left and the right hand come from two
        // successive updates.
        vr::VRInput()->UpdateActionState(&set, sizeof(set), 1);
        std::array<vr::VRBoneTransform_t, k_unTRLHandBones> bones{};
        if (vr::VRInput()->GetSkeletalBoneData(
                Handle("/actions/main/in/" + sHand), vr::SkeletalTransformSpace_Parent, eRange,
                bones.data(), k_unTRLHandBones) != vr::VRInputError_None)
            return std::nullopt;
        return bones;
    }

    static vr::PathHandle_t Handle(const std::string& sPath) {
        vr::PathHandle_t ulHandle = 0;
        vr::VRInput()->GetActionHandle(sPath.c_str(), &ulHandle);
        return ulHandle;
    }

    // Bone numbers of the fingers' proximal joints. With the two that follow each, the index
    // finger covers bones 7 to 9 and the ring finger 17 to 19.
    static constexpr size_t k_unIndexProximal = 7;
    static constexpr size_t k_unRingProximal = 17;

    /// The most that the index finger's joints below its tip turned between two readings.
    static double IndexTurn(const std::array<vr::VRBoneTransform_t, k_unTRLHandBones>& a,
                            const std::array<vr::VRBoneTransform_t, k_unTRLHandBones>& b) {
        return FingerTurn(a, b, k_unIndexProximal);
    }
    /// The same for the three joints of a finger from its proximal one.
    static double FingerTurn(const std::array<vr::VRBoneTransform_t, k_unTRLHandBones>& a,
                             const std::array<vr::VRBoneTransform_t, k_unTRLHandBones>& b,
                             size_t unProximal) {
        double flMost = 0;
        for (size_t unBone = unProximal; unBone < unProximal + 3; ++unBone) {
            const vr::HmdQuaternionf_t &qa = a[unBone].orientation, &qb = b[unBone].orientation;
            // The angle between two rotations is 2 * acos(|qa · qb|). The absolute value is needed
            // because q and -q are the same rotation. Rounding can lift the product just above 1,
            // where acos gives NaN, hence the limit in the next step. For example, a product of
            // 0.966 gives 0.52 radians, or 30 degrees.
            const double flDot = std::abs(qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z);
            flMost = std::max(flMost, 2 * std::acos(std::min(1.0, flDot)));
        }
        return flMost;
    }
};

TEST_F(StreamedControllerHands, PullingTheTriggerBendsTheIndexFingerOfEachHand) {
    ASSERT_NO_FATAL_FAILURE(StartWithSkeletons());
    // Taken before any input, as the rest pose that all later bends are measured against.
    const auto openLeft = *Bones("left"), openRight = *Bones("right");
    // Trigger touched (bit 2) and pulled all the way on both controllers.
    ASSERT_EQ(Run("input 0 0 4 127"), "ok");
    // Hand 1, no clicks, touch bits 4 = 1 << 2, and the first axis at 127. On these controllers
    // the trigger is axis 0.
    ASSERT_EQ(Run("input 1 0 4 127"), "ok");
    EXPECT_TRUE(WaitFor([&] {
        // 0.3 radians is about 17 degrees, a clear bend. The check after the release allows 0.05,
        // about 3 degrees, for a finger that is back at rest.
        return IndexTurn(*Bones("left"), openLeft) > 0.3 &&
               IndexTurn(*Bones("right"), openRight) > 0.3;
    }));
    ASSERT_EQ(Run("input 1 0 0"), "ok");
    EXPECT_TRUE(WaitFor([&] { return IndexTurn(*Bones("right"), openRight) < 0.05; }));
}

class StreamedVeyraHands : public StreamedControllerHands {
protected:
    // The base constructor has already set "touch"; this replaces it before the start sends the
    // controllers' description.
    StreamedVeyraHands() { m_sControllers = "veyra"; }
};

TEST_F(StreamedVeyraHands, EachFingersCurlClosesThatFingerOfTheHandWithoutTheController) {
    ASSERT_NO_FATAL_FAILURE(StartWithSkeletons("veyra_controller"));
    // The open readings and the later ones must use the same motion range, or the difference
    // between the ranges would count as a turn.
    constexpr auto k_eOpen = vr::SkeletalMotionRange_WithoutController;
    const auto openLeft = *Bones("left", k_eOpen), openRight = *Bones("right", k_eOpen);
    // The left trigger (axis 2) curls that index finger; the right ring finger's curl (axis 5)
    // curls that ring finger.
    ASSERT_EQ(Run("input 0 0 0 0 0 127"), "ok");
    // After the hand, clicks and touches come the axes from 0: five zeros and then 127 set axis 5.
    // The left hand's command has two zeros before its 127 and so sets axis 2.
    ASSERT_EQ(Run("input 1 0 0 0 0 0 0 0 127"), "ok");
    EXPECT_TRUE(WaitFor([&] {
        const auto left = *Bones("left", k_eOpen), right = *Bones("right", k_eOpen);
        return FingerTurn(left, openLeft, k_unIndexProximal) > 0.5 &&
               FingerTurn(right, openRight, k_unRingProximal) > 0.5;
    }));
    const auto left = *Bones("left", k_eOpen), right = *Bones("right", k_eOpen);
    // Each hand is checked on the finger that the other hand curled. A curl applied to the wrong
    // finger or to the whole hand would exceed 0.1 radians, about 6 degrees.
    EXPECT_LT(FingerTurn(left, openLeft, k_unRingProximal), 0.1);
    EXPECT_LT(FingerTurn(right, openRight, k_unIndexProximal), 0.1);
}

class StreamedDevicesWithoutHands : public StreamedDevices {
protected:
    // Runs after the base constructor and before any test starts the server, so the driver finds
    // hand tracking switched off from the beginning.
    StreamedDevicesWithoutHands() { SetSetting("driver_tethra", "enableHandTracking", false); }
};

TEST_F(StreamedDevicesWithoutHands, NoHandTrackerIsAddedAndTheControllerStaysLive) {
    ASSERT_NO_FATAL_FAILURE(StartHeadsetAndApplication());
    vr::IVRSystem& system = *vr::VRSystem();
    ASSERT_EQ(Run("hands 0 1"), "ok");
    ASSERT_EQ(Run("field kind0 1"), "ok");
    // The log line shows that the driver has handled the request and declined it. Without this
    // wait, finding no tracker could just mean that the request had not arrived yet.
    ASSERT_TRUE(WaitForLog("trackhub.txt", "Not enabling hand tracking as it was disabled"));
    std::optional<vr::TrackedDeviceIndex_t> left;
    for (vr::TrackedDeviceIndex_t unDevice = 1; unDevice < vr::k_unMaxTrackedDeviceCount;
         ++unDevice) {
        // Goes through every index after the headset. An index without a device gives an empty
        // text and passes.
        EXPECT_NE(StringProperty(unDevice, vr::Prop_ControllerType_String),
                  "trl_hand_interaction_augmented");
        if (system.GetInt32TrackedDeviceProperty(unDevice, vr::Prop_ControllerRoleHint_Int32,
                                                 nullptr) == 1)
            left = unDevice;
    }
    ASSERT_TRUE(left.has_value());
    // The hand goes back to its controller before the pose is sent, as the check below is on the
    // controller's own pose. With x at -0.2, adding 0.2 has to give nearly zero.
    ASSERT_EQ(Run("field kind0 0"), "ok");
    ASSERT_EQ(Run("pose left -0.2 1.1 -0.4"), "ok");
    EXPECT_TRUE(WaitFor([&] {
        const vr::TrackedDevicePose_t pose = Pose(*left);
        return pose.bPoseIsValid &&
               std::abs(pose.xfDeviceToAbsoluteTracking.m[0][3] + 0.2f) < 0.001f;
    }));
}

} // namespace
