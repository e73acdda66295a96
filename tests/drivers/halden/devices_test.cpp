// The Touch controllers and tracking cameras of the outside maker's headset, as the server and an
// OpenXR application see them.

#include "haldensystem.h"
#include "ovrrotations.h"

#include "support/openxr/xrapplication.h"

#include "tandril/propertyaccessor.h"
#include "tandril/system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

using namespace support;
using namespace testing;

namespace {

// The serial number of the simulated headset. The serials of its controllers and cameras are this
// text with a suffix, which is how the tests find them.
constexpr char k_pchSerial[] = "HS0000000001";
constexpr char k_pchProduct[] = "Halden Simulated Headset";
constexpr char k_pchTouch[] = "/interaction_profiles/oculus/touch_controller";
// A mask of both controllers' bits, from which SwitchLeft leaves out the left one.
constexpr uint32_t k_unBothTouches = OvrControllerType_LTouch | OvrControllerType_RTouch;

/// The headset's driver with its controllers and cameras, and this process as a client.
class HaldenDevices : public HaldenSystem {
protected:
    /// As a utility client, unless the test will be an OpenXR application.
    void Start(bool bClient = true) {
        // Tests describe the controllers and cameras with Control before they call this, so that
        // the driver starts with them in place. The assertions here return only from this method,
        // so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        PlugIn(k_usRiftProduct);
        StartHalden();
        ASSERT_TRUE(WaitForServerLog("Device 0 is halden.HS0000000001"));
        if (bClient) {
            ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
        }
    }

    /// The device of that serial number, once the server has it.
    std::optional<vr::TrackedDeviceIndex_t> WaitForDevice(const std::string& sSerial) {
        // The outcome of the wait is dropped because the optional already tells it: it stays empty
        // when time runs out, and the caller has to check it.
        std::optional<vr::TrackedDeviceIndex_t> found;
        const vr::CPropertyAccessor properties = Properties();
        (void)WaitFor([&] {
            // Starts at 1, since index 0 is the headset. All slots are read again on each try,
            // because a device can be added at any moment while the server runs.
            for (vr::TrackedDeviceIndex_t unDevice = 1; unDevice < vr::k_unMaxTrackedDeviceCount;
                 ++unDevice) {
                const auto ulContainer = properties.TrackedDeviceToPropertyContainer(unDevice);
                if (properties.GetString(ulContainer, vr::Prop_SerialNumber_String) == sSerial)
                    found = unDevice;
            }
            return found.has_value();
        });
        return found;
    }

    // Gives the pose in the raw tracking space, without the standing or seated origin and without
    // prediction. It needs the client connection that Start makes by default, so it does not suit
    // tests that call Start(false).
    static vr::TrackedDevicePose_t RawPose(vr::TrackedDeviceIndex_t unDevice) {
        vr::TrackedDevicePose_t rgPoses[vr::k_unMaxTrackedDeviceCount]{};
        vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseRaw, 0, rgPoses,
                                                        vr::k_unMaxTrackedDeviceCount);
        return rgPoses[unDevice];
    }
};

TEST_F(HaldenDevices, ControllersAndCamerasAreNamedAfterTheHeadset) {
    Control([](HaldenControl_t& control) {
        control.unConnectedControllers = k_unBothTouches;
        control.tracking.unTrackerCount = 2;
        // The angles are in radians: 1.745329 is 100 degrees across and 1.396263 is 80 degrees
        // from top to bottom. The two others are the nearest and the farthest distance in metres.
        for (HaldenTracker_t& tracker : control.tracking.trackers)
            tracker.desc = {1.745329f, 1.396263f, 0.4f, 2.5f};
    });
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Expected_t {
        const char* pchSerialSuffix;
        vr::ETrackedDeviceClass eClass;
        const char* pchModelSuffix;
        const char* pchRenderModel;
    };
    const Expected_t k_devices[] = {
        {"_Controller_Left", vr::TrackedDeviceClass_Controller, " (Left Controller)",
         "oculus_cv1_controller_left"},
        {"_Controller_Right", vr::TrackedDeviceClass_Controller, " (Right Controller)",
         "oculus_cv1_controller_right"},
        {"_Camera0", vr::TrackedDeviceClass_TrackingReference, " (Camera0)", "rift_camera"},
        {"_Camera1", vr::TrackedDeviceClass_TrackingReference, " (Camera1)", "rift_camera"},
    };
    const vr::CPropertyAccessor properties = Properties();
    for (const Expected_t& expected : k_devices) {
        const std::string sSerial = std::string(k_pchSerial) + expected.pchSerialSuffix;
        const auto unDevice = WaitForDevice(sSerial);
        ASSERT_TRUE(unDevice) << sSerial;
        const auto ulContainer = properties.TrackedDeviceToPropertyContainer(*unDevice);
        EXPECT_EQ(properties.GetInt32Property(ulContainer, vr::Prop_DeviceClass_Int32),
                  expected.eClass);
        EXPECT_EQ(properties.GetString(ulContainer, vr::Prop_ModelNumber_String),
                  std::string(k_pchProduct) + expected.pchModelSuffix);
        EXPECT_EQ(properties.GetString(ulContainer, vr::Prop_ManufacturerName_String), "Oculus");
        const std::string sModel =
            properties.GetString(ulContainer, vr::Prop_RenderModelName_String);
        EXPECT_EQ(sModel, expected.pchRenderModel);
        // The name alone would not be enough: the runtime must also ship a folder with that model.
        EXPECT_TRUE(std::filesystem::is_directory(RuntimePath("resources/rendermodels/" + sModel)))
            << sModel;
        // Only cameras have a field of view and a range to check.
        if (expected.eClass != vr::TrackedDeviceClass_TrackingReference)
            continue;
        // The runtime gives whole angles in radians and the server wants each side in degrees, so
        // 100 degrees become 50 to the left and 50 to the right, and 80 become 40 up and 40 down.
        const std::pair<vr::ETrackedDeviceProperty, float> k_frustum[] = {
            {vr::Prop_FieldOfViewLeftDegrees_Float, 50},
            {vr::Prop_FieldOfViewRightDegrees_Float, 50},
            {vr::Prop_FieldOfViewTopDegrees_Float, 40},
            {vr::Prop_FieldOfViewBottomDegrees_Float, 40},
            {vr::Prop_TrackingRangeMinimumMeters_Float, 0.4f},
            {vr::Prop_TrackingRangeMaximumMeters_Float, 2.5f},
        };
        for (const auto& [eProperty, flValue] : k_frustum)
            EXPECT_NEAR(properties.GetFloatProperty(ulContainer, eProperty), flValue, 1e-3)
                << sSerial << " " << eProperty;
    }
    const auto unLeft = WaitForDevice(std::string(k_pchSerial) + "_Controller_Left");
    EXPECT_EQ(properties.GetString(properties.TrackedDeviceToPropertyContainer(*unLeft),
                                   vr::Prop_InputProfilePath_String),
              "{halden}/input/touch_profile.json");
}

TEST_F(HaldenDevices, ARiftSHasItsOwnControllerModelsAndNoCameras) {
    Control([](HaldenControl_t& control) {
        control.hmdDesc.nType = OvrHmd_RiftS;
        control.unConnectedControllers = k_unBothTouches;
        // The runtime still offers two trackers, so their absence from the server is due to the
        // headset's type and not to an empty list.
        control.tracking.unTrackerCount = 2;
    });
    ASSERT_NO_FATAL_FAILURE(Start());
    const vr::CPropertyAccessor properties = Properties();
    for (const auto& [pchSuffix, pchModel] :
         {std::pair{"_Controller_Left", "oculus_rifts_controller_left"},
          std::pair{"_Controller_Right", "oculus_rifts_controller_right"}}) {
        const auto unDevice = WaitForDevice(std::string(k_pchSerial) + pchSuffix);
        ASSERT_TRUE(unDevice) << pchSuffix;
        EXPECT_EQ(properties.GetString(properties.TrackedDeviceToPropertyContainer(*unDevice),
                                       vr::Prop_RenderModelName_String),
                  pchModel);
    }
    // Cameras would be looked for before the controllers of the same frame.
    ASSERT_TRUE(
        WaitForServerLog("Oculus touch HS0000000001_Controller_Right controller state connected."));
    EXPECT_THAT(ServerLog(), Not(HasSubstr("Detected new Oculus tracker")));
}

TEST_F(HaldenDevices, ATiltedCameraStandsLevelAndAnUntrackedOneIsConnectedWithoutAPose) {
    constexpr double k_dHeading = 40 * std::numbers::pi / 180;
    constexpr double k_dTilt = -30 * std::numbers::pi / 180;
    Control([&](HaldenControl_t& control) {
        control.tracking.unTrackerCount = 2;
        HaldenTracker_t& tilted = control.tracking.trackers[0];
        tilted.unFlags = OvrTracker_Connected | OvrTracker_PoseTracked;
        // The tilt is about the camera's own side axis and the heading about the vertical. With
        // the product in this order, removing the tilt leaves exactly the heading of 40 degrees.
        tilted.pose = {OvrTimes(OvrAboutAxis(0, 1, 0, k_dHeading), OvrAboutAxis(1, 0, 0, k_dTilt)),
                       {1, 2, -1.5f}};
        // Connected but without the tracked flag, unlike the first camera.
        control.tracking.trackers[1].unFlags = OvrTracker_Connected;
    });
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto unTilted = WaitForDevice(std::string(k_pchSerial) + "_Camera0");
    const auto unUntracked = WaitForDevice(std::string(k_pchSerial) + "_Camera1");
    ASSERT_TRUE(unTilted && unUntracked);

    // A device can be found by its serial number before its first valid pose has arrived.
    ASSERT_TRUE(WaitFor([&] { return RawPose(*unTilted).bPoseIsValid; }));
    // Binding a reference to a member of the returned structure keeps the whole temporary alive
    // until the end of the test.
    const vr::HmdMatrix34_t& matrix = RawPose(*unTilted).xfDeviceToAbsoluteTracking;
    // Up stays up; the camera's view, turned about the vertical only, is the device's -z after
    // its half turn, so the device's z points along the camera's level heading backwards.
    EXPECT_NEAR(matrix.m[1][1], 1, 1e-4);
    // The third column is the direction of the device's z axis. For 40 degrees it is about
    // (-0.643, 0, -0.766). Had the tilt of 30 degrees been left in, the check of the up axis above
    // would have found about 0.866 instead of 1.
    EXPECT_NEAR(matrix.m[0][2], -std::sin(k_dHeading), 1e-4);
    EXPECT_NEAR(matrix.m[1][2], 0, 1e-4);
    EXPECT_NEAR(matrix.m[2][2], -std::cos(k_dHeading), 1e-4);
    // The fourth column is the position, which levelling must not change.
    EXPECT_NEAR(matrix.m[0][3], 1, 1e-4);
    EXPECT_NEAR(matrix.m[1][3], 2, 1e-4);
    EXPECT_NEAR(matrix.m[2][3], -1.5, 1e-4);

    // Waiting for the connection first matters, because a slot that has not been filled yet has no
    // valid pose either and would pass the next check.
    ASSERT_TRUE(WaitFor([&] { return RawPose(*unUntracked).bDeviceConnected; }));
    EXPECT_FALSE(RawPose(*unUntracked).bPoseIsValid);

    // A camera gone from the count is told to the server once, as disconnected.
    Control([](HaldenControl_t& control) { control.tracking.unTrackerCount = 0; });
    EXPECT_TRUE(WaitFor([&] {
        return !RawPose(*unTilted).bDeviceConnected && !RawPose(*unUntracked).bDeviceConnected;
    }));
}

TEST_F(HaldenDevices, BothControllersHaveHandsAndEachFollowsOnlyItsOwnFingers) {
    Control([](HaldenControl_t& control) {
        control.unConnectedControllers = k_unBothTouches;
        for (int32_t nHand = 0; nHand < OvrHand_Count; ++nHand)
            control.tracking.unHandStatus[nHand] =
                OvrStatus_OrientationValid | OvrStatus_PositionValid;
    });
    // This process becomes an OpenXR application here, so it must not connect as a utility client
    // as well.
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // An OpenXR extension has to be asked for when the instance is made. Without it the hand
    // tracking functions below are not available.
    CXrApplication app({"XR_EXT_hand_tracking"});
    XR_CHECK(app.CreateSession());
    XR_CHECK(app.BeginSession());
    const XrSpace stage = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
    /// From the wrist to the index finger's tip, while the hand is seen.
    const auto reach = [&](XrHandTrackerEXT tracker) -> std::optional<float> {
        // The distance between two joints of the same hand does not depend on where the hand is,
        // so it changes only when the finger bends. Nothing is returned while the runtime reports
        // the hand as inactive.
        std::array<XrHandJointLocationEXT, XR_HAND_JOINT_COUNT_EXT> joints{};
        const auto info =
            Typed<XrHandJointsLocateInfoEXT>({.baseSpace = stage, .time = CXrApplication::Now()});
        auto locations = Typed<XrHandJointLocationsEXT>(
            {.jointCount = uint32_t(joints.size()), .jointLocations = joints.data()});
        XR_CHECK(XR_FUNCTION(app, xrLocateHandJointsEXT)(tracker, &info, &locations));
        if (!locations.isActive)
            return std::nullopt;
        const XrVector3f& tip = joints[XR_HAND_JOINT_INDEX_TIP_EXT].pose.position;
        const XrVector3f& wrist = joints[XR_HAND_JOINT_WRIST_EXT].pose.position;
        return std::hypot(tip.x - wrist.x, tip.y - wrist.y, tip.z - wrist.z);
    };
    std::array<XrHandTrackerEXT, 2> trackers{};
    std::array<float, 2> open{};
    // Measures each hand with its fingers open, as the baseline for the comparison after the
    // trigger is touched.
    for (const XrHandEXT eHand : {XR_HAND_LEFT_EXT, XR_HAND_RIGHT_EXT}) {
        const size_t unSide = eHand == XR_HAND_LEFT_EXT ? 0 : 1;
        const auto info = Typed<XrHandTrackerCreateInfoEXT>(
            {.hand = eHand, .handJointSet = XR_HAND_JOINT_SET_DEFAULT_EXT});
        XR_CHECK(XR_FUNCTION(app, xrCreateHandTrackerEXT)(app.session, &info, &trackers[unSide]));
        // A new tracker need not be active at once, so the baseline is read only after the hand
        // has been seen.
        ASSERT_TRUE(WaitFor([&] { return reach(trackers[unSide]).has_value(); })) << unSide;
        open[unSide] = *reach(trackers[unSide]);
    }
    // Changes only the right hand's trigger value and touch bit; the left hand's input stays as it
    // was when its baseline was taken.
    Control([](HaldenControl_t& control) {
        control.touchInput.flIndexTriggerRaw[OvrHand_Right] = 1;
        control.touchInput.unTouches = OvrTouch_RTrigger;
    });
    // The fingertip has to come at least 2 cm nearer to the wrist than it was with the open hand,
    // which is far more than the 1 mm that the left hand may differ by.
    EXPECT_TRUE(WaitFor([&] { return reach(trackers[1]).value_or(0) < open[1] - 0.02f; }));
    // The runtime gives both hands' touches in one word: the left hand takes only its own bits.
    EXPECT_NEAR(reach(trackers[0]).value_or(0), open[0], 1e-3);

    // The hands' threads end with their controllers when the server stops.
    EXPECT_EQ(StopServer(), 0);
    EXPECT_TRUE(Dumps().empty());
}

/// An OpenXR application with actions on the left Touch controller.
class HaldenTouchActions : public HaldenDevices {
protected:
    // The order matters to OpenXR: the actions exist before bindings are suggested for them, and
    // both come before the set is attached, since an attached set takes no more actions or
    // suggestions. It ends with the trigger active and the hand's space ready to be located.
    void StartWithActions() {
        Control([](HaldenControl_t& control) {
            control.unConnectedControllers = k_unBothTouches;
            control.tracking.unHandStatus[OvrHand_Left] =
                OvrStatus_OrientationValid | OvrStatus_PositionValid;
            control.tracking.hands[OvrHand_Left].pose = {{0, 0, 0, 1}, {-0.2f, 1.2f, -0.4f}};
        });
        ASSERT_NO_FATAL_FAILURE(Start(false));
        // The controller must be known to the server before the application starts to look for its
        // input.
        ASSERT_TRUE(WaitForServerLog("Detected new Oculus Touch controller: 0/1"));
        m_app.emplace();
        XR_CHECK(m_app->CreateSession());
        XR_CHECK(m_app->BeginSession());
        const auto info = Typed<XrActionSetCreateInfo>(
            {.actionSetName = "game", .localizedActionSetName = "Game"});
        XR_CHECK(xrCreateActionSet(m_app->instance, &info, &m_set));
        // Has to be set before the first CreateAction, which passes this member's address as the
        // only subaction path.
        m_ulHand = m_app->Path("/user/hand/left");
        m_fire = CreateAction("fire", XR_ACTION_TYPE_FLOAT_INPUT);
        m_jump = CreateAction("jump", XR_ACTION_TYPE_BOOLEAN_INPUT);
        m_buzz = CreateAction("buzz", XR_ACTION_TYPE_VIBRATION_OUTPUT);
        m_hold = CreateAction("hold", XR_ACTION_TYPE_POSE_INPUT);
        std::vector<XrActionSuggestedBinding> suggested = {
            {m_hold, m_app->Path("/user/hand/left/input/grip/pose")},
            {m_fire, m_app->Path("/user/hand/left/input/trigger/value")},
            {m_jump, m_app->Path("/user/hand/left/input/x/click")},
            {m_buzz, m_app->Path("/user/hand/left/output/haptic")}};
        const auto bindings = Typed<XrInteractionProfileSuggestedBinding>(
            {.interactionProfile = m_app->Path(k_pchTouch),
             .countSuggestedBindings = uint32_t(suggested.size()),
             .suggestedBindings = suggested.data()});
        XR_CHECK(xrSuggestInteractionProfileBindings(m_app->instance, &bindings));
        const auto attach =
            Typed<XrSessionActionSetsAttachInfo>({.countActionSets = 1, .actionSets = &m_set});
        XR_CHECK(xrAttachSessionActionSets(m_app->session, &attach));
        // An action becomes active only once the session has the focus, the set is synced and the
        // binding has found its device, so one active action shows that the whole chain works.
        ASSERT_TRUE(SyncUntil([&] { return Read(xrGetActionStateFloat, m_fire).isActive; }));
        const auto spaceInfo = Typed<XrActionSpaceCreateInfo>(
            {.action = m_hold, .subactionPath = m_ulHand, .poseInActionSpace = m_app->k_identity});
        XR_CHECK(xrCreateActionSpace(m_app->session, &spaceInfo, &m_handSpace));
        m_stage = m_app->CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
    }

    /// Whether the application sees where the left hand is.
    bool IsHandLocated() {
        // The hand's space follows a pose action, whose state moves on only with a sync. Callers
        // that wait for a change therefore go through SyncUntil.
        auto location = Typed<XrSpaceLocation>();
        XR_CHECK(xrLocateSpace(m_handSpace, m_stage, m_app->Now(), &location));
        return (location.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT) != 0;
    }

    XrAction CreateAction(const std::string& sName, XrActionType eType) {
        auto info = Typed<XrActionCreateInfo>(
            {.actionType = eType, .countSubactionPaths = 1, .subactionPaths = &m_ulHand});
        // The copy writes no terminating null. It comes from the rest of the array, which the
        // initialiser left at zero, so a name must be shorter than its array.
        sName.copy(info.actionName, sizeof(info.actionName));
        sName.copy(info.localizedActionName, sizeof(info.localizedActionName));
        XrAction action;
        XR_CHECK(xrCreateAction(m_set, &info, &action));
        return action;
    }

    XrResult Sync() { return SyncActionSet(m_app->session, m_set); }

    // The kind of state is deduced from the OpenXR getter that is passed in, and the left hand is
    // the subaction path. It does not sync, so it returns what the last sync stored.
    template <class State>
    State Read(XrResult (*read)(XrSession, const XrActionStateGetInfo*, State*), XrAction action) {
        return ReadActionState(read, m_app->session, action, m_ulHand);
    }

    // Syncs on each try, since without it the states would never change. The comparison is with
    // XR_SUCCESS itself because a session without focus answers with a different code that is not
    // an error either, and its inactive states should not be judged.
    template <class Condition>
    bool SyncUntil(Condition condition) {
        return WaitFor([&] { return Sync() == XR_SUCCESS && condition(); });
    }

    // Replaces the whole button word, so 0 lets go of the buttons of both hands, while the trigger
    // value is the left hand's alone.
    void SetLeftTouch(uint32_t unButtons, float flTrigger) {
        Control([&](HaldenControl_t& control) {
            control.touchInput.unButtons = unButtons;
            control.touchInput.flIndexTriggerRaw[OvrHand_Left] = flTrigger;
        });
    }

    // The right controller stays connected in both cases, so only the left one comes and goes.
    void SwitchLeft(bool bOn) {
        Control([&](HaldenControl_t& control) {
            control.unConnectedControllers = bOn ? k_unBothTouches : OvrControllerType_RTouch;
        });
    }

    // Copies the records while Control has the shared state at hand, so the caller can look at
    // them afterwards. An index that finds no record is passed over, which can make the list
    // shorter than the count.
    std::vector<HaldenVibration_t> Vibrations() {
        std::vector<HaldenVibration_t> vibrations;
        Control([&](HaldenControl_t& control) {
            for (uint32_t unAt = 0; unAt < control.vibrations.unCount; ++unAt)
                if (const HaldenVibration_t* pVibration = control.vibrations.Find(unAt))
                    vibrations.push_back(*pVibration);
        });
        return vibrations;
    }

    // The duration is in nanoseconds, so 10'000'000 is 10 ms. OpenXR takes a pointer to the common
    // header and tells the kind of effect by its type field, hence the cast.
    void Buzz(XrDuration nDuration, float flFrequency, float flAmplitude) {
        const auto info = Typed<XrHapticActionInfo>({.action = m_buzz, .subactionPath = m_ulHand});
        const auto vibration = Typed<XrHapticVibration>(
            {.duration = nDuration, .frequency = flFrequency, .amplitude = flAmplitude});
        XR_CHECK(xrApplyHapticFeedback(m_app->session, &info,
                                       reinterpret_cast<const XrHapticBaseHeader*>(&vibration)));
    }

    // Made only in StartWithActions, once the server runs and knows the controller.
    std::optional<CXrApplication> m_app;
    XrActionSet m_set = XR_NULL_HANDLE;
    XrPath m_ulHand = XR_NULL_PATH;
    XrAction m_fire = XR_NULL_HANDLE, m_jump = XR_NULL_HANDLE, m_buzz = XR_NULL_HANDLE,
             m_hold = XR_NULL_HANDLE;
    XrSpace m_handSpace = XR_NULL_HANDLE, m_stage = XR_NULL_HANDLE;
};

TEST_F(HaldenTouchActions, TheTriggerAndXReachActionsAndAreLetGoWhenTheControllerGoesOff) {
    ASSERT_NO_FATAL_FAILURE(StartWithActions());
    SetLeftTouch(OvrButton_X, 0.75f);
    ASSERT_TRUE(SyncUntil([&] { return Read(xrGetActionStateBoolean, m_jump).currentState; }));
    // 0.75 and 0.25 are exact in binary, so they can be compared for equality after their way
    // through the server.
    ASSERT_TRUE(
        SyncUntil([&] { return Read(xrGetActionStateFloat, m_fire).currentState == 0.75f; }));
    // Values hold until the next sync.
    SetLeftTouch(OvrButton_X, 0.25f);
    // Reads without a sync in between, so the old value must still be there although the
    // controller already reports 0.25.
    EXPECT_EQ(Read(xrGetActionStateFloat, m_fire).currentState, 0.75f);
    EXPECT_TRUE(
        SyncUntil([&] { return Read(xrGetActionStateFloat, m_fire).currentState == 0.25f; }));
    EXPECT_TRUE(SyncUntil([&] { return IsHandLocated(); }));

    // Off with X held, X let go while off: the server hears of both at once.
    SwitchLeft(false);
    // The application must have noticed the loss before X is let go. Otherwise the release could
    // arrive as ordinary input and the test would show nothing about a controller that is off.
    ASSERT_TRUE(SyncUntil([&] { return !IsHandLocated(); }));
    SetLeftTouch(0, 0);
    SwitchLeft(true);
    ASSERT_TRUE(SyncUntil([&] { return IsHandLocated(); }));
    // Without a release on the way, the button would still seem held after the controller's
    // return.
    EXPECT_FALSE(Read(xrGetActionStateBoolean, m_jump).currentState);
    // The loss is logged once for the change, not again for each frame in which the controller
    // stays off.
    EXPECT_EQ(Count(ServerLog(), "Oculus touch HS0000000001_Controller_Left controller state "
                                 "disconnected."),
              1u);
}

TEST_F(HaldenTouchActions, AShortPulsePlaysForTheMotorsShortestTimeAndASilentOneForItsOwn) {
    ASSERT_NO_FATAL_FAILURE(StartWithActions());
    // Asks for 10 ms at 320 Hz, the top of the frequency range, with full strength.
    Buzz(10'000'000, 320, 1);
    std::vector<HaldenVibration_t> vibrations;
    // A pulse leaves two records, one that starts the motor and one that stops it, so the three
    // pulses are complete at 2, 4 and 6 records. Assigning inside the condition keeps the list
    // that ended the wait for the checks below.
    ASSERT_TRUE(WaitFor([&] { return (vibrations = Vibrations()).size() >= 2; }));
    EXPECT_EQ(vibrations[0].unControllerType, OvrControllerType_LTouch);
    EXPECT_FLOAT_EQ(vibrations[0].flFrequency, 1);
    EXPECT_FLOAT_EQ(vibrations[0].flAmplitude, 1);
    EXPECT_FLOAT_EQ(vibrations[1].flFrequency, 0);
    EXPECT_FLOAT_EQ(vibrations[1].flAmplitude, 0);
    // The stop comes at least 40 ms after the start although only 10 ms were asked for.
    EXPECT_GE(vibrations[1].dTime - vibrations[0].dTime, 0.04);

    Buzz(10'000'000, 100, 0.5f);
    ASSERT_TRUE(WaitFor([&] { return (vibrations = Vibrations()).size() >= 4; }));
    // 100 Hz lies below the range that begins at 160 Hz and becomes 0, while the strength of 0.5
    // passes through unchanged.
    EXPECT_FLOAT_EQ(vibrations[2].flFrequency, 0);
    EXPECT_FLOAT_EQ(vibrations[2].flAmplitude, 0.5f);
    EXPECT_FLOAT_EQ(vibrations[3].flAmplitude, 0);

    // Silent at once, and over only when its own time is up.
    Buzz(200'000'000, 240, 0);
    ASSERT_TRUE(WaitFor([&] { return (vibrations = Vibrations()).size() >= 6; }));
    // 240 Hz is the middle of the range from 160 to 320 Hz, so it becomes 0.5 even though nothing
    // is felt at strength 0.
    EXPECT_FLOAT_EQ(vibrations[4].flFrequency, 0.5f);
    EXPECT_FLOAT_EQ(vibrations[4].flAmplitude, 0);
    EXPECT_FLOAT_EQ(vibrations[5].flAmplitude, 0);
    // 200'000'000 ns are 0.2 s, so the second record may not come sooner, although the motor was
    // silent from the start.
    EXPECT_GE(vibrations[5].dTime - vibrations[4].dTime, 0.2);
}

} // namespace
