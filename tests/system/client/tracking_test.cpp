/*
 * Places devices in the server's tracking and checks the poses, walls, properties and controller
 * states that the client hands out. Positions come back relative to the origin asked for and
 * divided by the application's world scale, while raw poses get neither. A change made by the
 * server or another process may arrive with a delay, so such results mostly go through ExpectSoon,
 * whereas a direct read asks for the answer at once.
 */
#include "system/client/connectedapplication.h"
#include "tandril/internal/inputinternal.h"
#include "vrcommon/math/scalar.h"
#include "vrcommon/sharedstate/applicationsstate.h"
#include "vrcore/json.h"
#include "vrcore/process.h"

using namespace vr;
using namespace testing;
using support::WaitFor;

namespace {

class Tracking : public ConnectedApplication {
protected:
    static IVRChaperoneInternal& Room() {
        return Get<IVRChaperoneInternal>(IVRChaperoneInternal_Version);
    }

    // The result of the wait is dropped. The second read gives the matcher's own message on
    // failure, and the pose has to match once more there.
    template <class Matcher>
    static void ExpectSoon(ETrackingUniverseOrigin eOrigin, TrackedDeviceIndex_t unDevice,
                           const Matcher& matcher) {
        static_cast<void>(WaitFor([&] { return Value(GetPose(eOrigin, unDevice), matcher); }));
        EXPECT_THAT(GetPose(eOrigin, unDevice), matcher);
    }

    // unCount goes in as the capacity of 512 and comes out as the number of walls. A failed call
    // gives an empty list, and the condition runs before unCount is read for the new size.
    static std::vector<HmdQuad_t> GetWalls() {
        std::vector<HmdQuad_t> walls(512);
        uint32_t unCount = walls.size();
        walls.resize(
            VRChaperoneSetup()->GetLiveCollisionBoundsInfo(walls.data(), &unCount) ? unCount : 0);
        return walls;
    }
};

TEST_F(Tracking, ZeroResetsMoveTheOriginsToTheHead) {
    Place(k_unHeadset, {{1, 1.5f, 2}}, 90);
    Place(k_unLeftHand, {{0.5f, 1, 2}}); // Half a metre ahead of the head, which faces -x.
    Room().ResetZeroPose();
    // The hand is 0.5 in front of the head and at height 1 against 1.5, so seated gives -0.5 for
    // both y and z; standing keeps the height above the floor.
    ExpectSoon(TrackingUniverseSeated, k_unLeftHand, IsAt(0, -0.5, -0.5));
    ExpectSoon(TrackingUniverseStanding, k_unLeftHand, IsAt(0, 1, -0.5));
    EXPECT_TRUE(Matrix34_IsNear(System().GetSeatedZeroPoseToStandingAbsoluteTrackingPose(),
                                Matrix34_FromTranslation({{0, 1.5f, 0}}), 1e-3f));
    EXPECT_THAT(DrainEvents(VREvent_SeatedZeroPoseReset), SizeIs(1));

    // The play area stays where it is in the room.
    HmdQuad_t corners;
    ASSERT_TRUE(VRChaperone()->GetPlayAreaCorners(&corners));
    const auto& [firstCorner, second, third, fourth] = corners.vCorners;
    // The new origin is at x 1, z 2 with its z along the old x, so 3.5 and 1 here are the old z
    // -1.5 and x 2.
    EXPECT_THAT(firstCorner.v, Pointwise(FloatNear(1e-3f), {3.5f, 0.0f, 1.0f}));
}

TEST_F(Tracking, TheWorldScaleAppliesToAllButRawPoses) {
    Place(k_unLeftHand, {{1, 2, 4}});
    const float flEyeOffset = System().GetEyeToHeadTransform(Eye_Left).m[0][3];
    // 200 is taken as a percentage, hence the 2 read back below, and positions and the eye offset
    // are halved.
    VRSettings()->SetFloat(OwnKey().c_str(), "worldScale", 200);

    EXPECT_THAT(GetPose(TrackingUniverseStanding, k_unLeftHand), IsAt(0.5, 1, 2));
    EXPECT_THAT(GetPose(TrackingUniverseRaw, k_unLeftHand), IsAt(1, 2, 4));
    EXPECT_FLOAT_EQ(System().GetEyeToHeadTransform(Eye_Left).m[0][3], flEyeOffset / 2);
    EXPECT_FLOAT_EQ(VRSettings()->GetFloat(OwnKey().c_str(), "worldScale"), 2);

    TakeRequestCount(VRMsg_Settings_GetNumeric);
    GetPose(TrackingUniverseStanding, k_unLeftHand);
    EXPECT_LE(TakeRequestCount(VRMsg_Settings_GetNumeric), 1);
}

CHILD_PROCESS(SetWorldScale) {
    if (arguments.size() != 2 || VR_Init(VRApplication_Background))
        return 1;
    VRSettings()->SetFloat(arguments[0].c_str(), "worldScale", std::stof(arguments[1]));
    VR_ShutdownInternal();
    return 0;
}

// The scale is kept between queries, so a change that another process makes must still reach them.
TEST_F(Tracking, AWorldScaleThatAnotherProcessSetsReachesThePoses) {
    Place(k_unLeftHand, {{1, 2, 4}});
    // This query makes the client hold a scale of 1 before the child changes it; without it a
    // stale value could not show.
    ExpectSoon(TrackingUniverseStanding, k_unLeftHand, IsAt(1, 2, 4));
    ASSERT_EQ(support::StartChild("SetWorldScale", {OwnKey(), "4"}).Wait(), 0);
    ExpectSoon(TrackingUniverseStanding, k_unLeftHand, IsAt(0.25, 0.5, 1));
    EXPECT_THAT(GetPose(TrackingUniverseRaw, k_unLeftHand), IsAt(1, 2, 4));
}

// The scale is kept between queries until the server's list of applications or the settings change,
// so a key that the server gives the process must reach them.
TEST_F(Tracking, TheWorldScaleFollowsTheKeyThatTheServerGivesTheProcess) {
    Json::Value manifest;
    Json::Value& entry = manifest["applications"].append({});
    entry["app_key"] = "test.scaled";
    entry["launch_type"] = "binary";
    entry["binary_path_windows"] = os::GetExecutablePath();
    const std::string sManifest = TempPath("scaled.vrmanifest");
    ASSERT_TRUE(Json_WriteFile(sManifest, manifest));
    ASSERT_EQ(VRApplications()->AddApplicationManifest(sManifest.c_str()), VRApplicationError_None);
    VRSettings()->SetFloat("test.scaled", "worldScale", 400);
    Place(k_unLeftHand, {{1, 2, 4}});
    // The scale is already set for test.scaled, but this process does not have that key yet.
    ExpectSoon(TrackingUniverseStanding, k_unLeftHand, IsAt(1, 2, 4));

    CReadOnlySharedBlock<ApplicationsState_t> applications;
    ASSERT_TRUE(applications.Init());
    const uint32_t unListChanges = ReadListChanges(*applications.GetUnlocked());
    ASSERT_EQ(VRApplications()->SetApplicationProcessId(os::GetCurrentProcessId(), "test.scaled"),
              VRApplicationError_None);
    EXPECT_NE(ReadListChanges(*applications.GetUnlocked()), unListChanges);
    ExpectSoon(TrackingUniverseStanding, k_unLeftHand, IsAt(0.25, 0.5, 1));
    EXPECT_EQ(OwnKey(), "test.scaled");
}

TEST_F(Tracking, RoomSetupCommitsReachEveryReader) {
    Room().CommitFloorHeight(0.25f);
    Place(k_unLeftHand, {{1, 1, -1}});
    ExpectSoon(TrackingUniverseStanding, k_unLeftHand, IsAt(1, 0.75, -1));

    HmdMatrix34_t base = Matrix34_FromYaw(k_flPi / 2);
    Matrix34_SetTranslation(base, {{1, 0, 0}});
    EXPECT_TRUE(Room().CommitPlayspacePerimeter({{{1, -2}}, {{3, 1}}, {{-1, 1}}}, base));
    // The base is turned by 90 degrees and stands at x 1. The hand at x 1, z -1 is thus 1 to its
    // right and 0 along its z, and the earlier floor height stays in force.
    ExpectSoon(TrackingUniverseStanding, k_unLeftHand, IsAt(1, 0.75, 0));
    ASSERT_THAT(GetWalls(), SizeIs(3));
    // Perimeter points are given in the same space as the base: x 1, z -2 lies 2 to the right of
    // it, so it reads as (2, 0, 0).
    EXPECT_THAT(GetWalls()[0].vCorners[0].v, Pointwise(FloatNear(1e-3f), {2, 0, 0}));

    EXPECT_FALSE(Room().CommitPlayspaceCircleBoundary(0.000005f, k_identityMatrix34));
    EXPECT_THAT(GetWalls(), SizeIs(3));
    // The server takes no standing origin that far out, and the commit says so.
    EXPECT_FALSE(Room().CommitPlayspaceCircleBoundary(2, Matrix34_FromTranslation({{2000, 0, 0}})));
    EXPECT_THAT(GetWalls(), SizeIs(3));
    EXPECT_TRUE(Room().CommitPlayspaceCircleBoundary(2, k_identityMatrix34));
    EXPECT_THAT(GetWalls(), SizeIs(Gt(8)));

    Room().QuickCalibratePlayspace(-3);
    float flSizeX = 0, flSizeZ = 0;
    EXPECT_TRUE(VRChaperone()->GetPlayAreaSize(&flSizeX, &flSizeZ));
    EXPECT_THAT(std::pair(flSizeX, flSizeZ), Pair(2, 1.5f));

    EXPECT_TRUE(Room().ClearRoomSetup());
    EXPECT_TRUE(Room().IsDefaultPerimeter());
    // Nothing is left to clear the second time, so the call reports false.
    EXPECT_FALSE(Room().ClearRoomSetup());
    EXPECT_THAT(DrainEvents(VREvent_RoomSetupChanged), SizeIs(1));
}

TEST_F(Tracking, DevicesOutOfRangeAndBadReadsGetDefaults) {
    // Preset to true and longer than the 64 devices, so that an entry past the last device shows
    // whether it was cleared.
    std::vector<TrackedDevicePose_t> poses(70, {.bPoseIsValid = true, .bDeviceConnected = true});
    System().GetDeviceToAbsoluteTrackingPose(TrackingUniverseRaw, 0, poses.data(), poses.size());
    EXPECT_FALSE(poses[69].bPoseIsValid || poses[69].bDeviceConnected);
    EXPECT_FALSE(GetPose(ETrackingUniverseOrigin(9), k_unHeadset).bPoseIsValid);
    EXPECT_EQ(System().GetTrackedDeviceActivityLevel(64), DeviceActivityLevel_Unknown);

    ETrackedPropertyError eError;
    // 40 is in range but has no device; 64 is the first index out of range.
    for (const TrackedDeviceIndex_t unDevice : {40u, 64u, k_unTrackedDeviceIndexInvalid}) {
        System().GetFloatTrackedDeviceProperty(unDevice, Prop_DisplayFrequency_Float, &eError);
        EXPECT_EQ(eError, TrackedProp_InvalidDevice);
    }
    const auto matrix = System().GetMatrix34TrackedDeviceProperty(
        k_unHeadset, Prop_DisplayFrequency_Float, &eError);
    EXPECT_EQ(eError, TrackedProp_WrongDataType);
    EXPECT_TRUE(Matrix34_IsNear(matrix, k_identityMatrix34, 0));

    std::string sSerial = "xx";
    const auto ReadSerial = [&] {
        return System().GetStringTrackedDeviceProperty(k_unHeadset, Prop_SerialNumber_String,
                                                       sSerial.data(), sSerial.size(), &eError);
    };
    const uint32_t unNeeded = ReadSerial();
    EXPECT_EQ(eError, TrackedProp_BufferTooSmall);
    EXPECT_STREQ(sSerial.c_str(), "");
    // The needed size includes the terminator, so the first zero must be found at the last byte.
    sSerial.resize(unNeeded);
    EXPECT_EQ(ReadSerial(), unNeeded);
    EXPECT_EQ(sSerial.find('\0'), unNeeded - 1);
    EXPECT_EQ(eError, TrackedProp_Success);
}

TEST_F(Tracking, ControllerStatesHideWhatIsTheSystems) {
    const uint64_t ulGrip = ButtonMask(k_EButton_Grip);
    Get<IVRInputInternal>(IVRInputInternal_Version).SetLegacyInputAllowed(false);
    // Both buttons are written straight into the server's tracking state; the client must hand out
    // the grip alone.
    Server().LockTracking()->controllers[k_unLeftHand].state.ulButtonsPressed =
        ulGrip | ButtonMask(k_EButton_System);
    VRControllerState_t state;
    ASSERT_TRUE(System().GetControllerState(k_unLeftHand, &state, sizeof(state)));
    EXPECT_EQ(state.ulButtonsPressed, ulGrip);

    Internal().AddOrRemoveSystemBehaviorFlag(SystemBehaviorFlag_LaserMouse, true);
    // Once a flag takes the input, the call fails and also clears the state, which still held the
    // grip from the read before.
    EXPECT_FALSE(System().GetControllerState(k_unLeftHand, &state, sizeof(state)));
    EXPECT_EQ(state.ulButtonsPressed, 0u);
}

} // namespace
