/*
 * Checks what clients see of the simulated headset and its two controllers, through the shared
 * tracking state, the path tree and requests. The first test starts from a stopped system and
 * compares the state before and after a client connects. The others steer the devices with text
 * commands or a setting, then wait for a log line or an event before they read the state, because
 * the change is made in another process.
 */
#include "generated_proto/vr_device_messages.pb.h"
#include "support/paths/pathsystem.h"
#include "support/system/runningsystem.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/poses.h"
#include "vrcore/timer.h"

using namespace support;
using namespace vr;

namespace {

constexpr TrackedDeviceIndex_t k_unHeadset = 0;
constexpr TrackedDeviceIndex_t k_unLeft = 1;
constexpr TrackedDeviceIndex_t k_unRight = 2;

TEST_F(StoppedSystem, TheFirstConnectLoadsTheDriverAndFindsEverythingInPlace) {
    StartServer();
    CServerConnection client;
    // The tracking state can be read before Connect, and no headset is in it yet, so the devices
    // found below came with the connection.
    EXPECT_EQ(client.LockTracking()->devices[k_unHeadset].eClass, TrackedDeviceClass_Invalid);
    ASSERT_EQ(client.Connect(VRApplication_Scene), VRInitError_None);

    // A copy on the heap, so that all checks below look at one moment and not at a state that
    // moves on between them.
    const auto pState = std::make_unique<TrackingState_t>(*client.LockTracking());
    const PathClient_t view;
    const std::tuple<TrackedDeviceIndex_t, ETrackedDeviceClass, const char*> k_devices[] = {
        {k_unHeadset, TrackedDeviceClass_HMD, "/user/head"},
        {k_unLeft, TrackedDeviceClass_Controller, "/user/hand/left"},
        {k_unRight, TrackedDeviceClass_Controller, "/user/hand/right"},
    };
    for (const auto& [unDevice, eClass, pchPath] : k_devices) {
        EXPECT_EQ(pState->devices[unDevice].eClass, eClass);
        EXPECT_TRUE(pState->devices[unDevice].bConnected);
        EXPECT_EQ(view.paths.Get<uint64_t>(k_ulRootPathContainer, pchPath),
                  view.properties.TrackedDeviceToPropertyContainer(unDevice));
    }
    EXPECT_EQ(pState->devices[3].eClass, TrackedDeviceClass_Invalid);
    EXPECT_EQ(pState->unLeftHandDevice, k_unLeft);
    EXPECT_EQ(pState->unRightHandDevice, k_unRight);

    EXPECT_EQ(pState->windowBounds.unWidth, 1280u);
    EXPECT_EQ(pState->unRecommendedWidth, 640u);
    // The 1280 pixels of the window are split between the eyes: 640 each, so the right one starts
    // at 640.
    EXPECT_EQ(pState->eyes[Eye_Right].viewport.nX, 640);
    EXPECT_FLOAT_EQ(pState->eyes[Eye_Left].projection.flLeft, -1);
    // Half the distance between the eyes, to the left: 0.064 m / 2 = 0.032 m.
    EXPECT_FLOAT_EQ(pState->eyes[Eye_Left].eyeToHead.m[0][3], -0.032f);
    EXPECT_EQ(pState->eyes[Eye_Left].rotation.m[2][2], 1);
    EXPECT_EQ(view.paths.Get<HmdVector2_t>(k_ulRootPathContainer, "/chaperone/play_area").v[0], 4);

    CVRMsg_GetDisplayInfo request;
    request.set_driver_name("null");
    EXPECT_EQ(client.Request<VRMsg_GetDisplayInfo>(request).displays_size(), 1);
}

TEST_F(RunningSystem, APoseIsPredictedATenthOfASecondAheadAtMost) {
    ASSERT_EQ(DebugRequest(k_unLeft, "pose 1 0 0"), "ok");
    ASSERT_EQ(DebugRequest(k_unLeft, "velocity 1 0 0"), "ok");
    ASSERT_EQ(DebugRequest(k_unLeft, "pose nan 0 0"), "ok");
    // Once this line is logged the server has met the NaN pose, so the state read below shows that
    // x = 1 outlived it.
    EXPECT_TRUE(
        WaitForServerLog("pose.vPosition contains one or more NaNs. Discarding pose for 1"));

    const auto pState = Server().LockTracking();
    const double flTime = GetSecondsSinceStart() + 1;
    const TrackedDevicePose_t pose =
        ComputePredictedPose(flTime, k_identityMatrix34, pState->devices[k_unLeft],
                             FindPoseSampleForTime(*pState, k_unLeft, flTime, {}));
    EXPECT_TRUE(pose.bPoseIsValid);
    // The time asked for is a whole second ahead, but only 0.1 s of it counts: 1 m + 1 m/s * 0.1 s
    // = 1.1 m, not 2 m.
    EXPECT_NEAR(pose.xfDeviceToAbsoluteTracking.m[0][3], 1.1, 1e-5);
}

// Writes two lines to its parent: the result of connecting, then the index of the device that
// went, or "nothing" if no event came.
CHILD_PROCESS(DisconnectWatcher) {
    CServerConnection server;
    TellParent(std::to_string(server.Connect(VRApplication_Overlay)));
    const auto event = server.WaitForEvent(VREvent_TrackedDeviceDeactivated);
    TellParent(event ? std::to_string(event->unDeviceIndex) : "nothing");
    return 0;
}

TEST_F(RunningSystem, ADisconnectReachesEveryClientAndFreesTheHand) {
    CChildProcess watchers[] = {StartChild("DisconnectWatcher"), StartChild("DisconnectWatcher")};
    // Both watchers must be connected before the disconnect, or they could miss its event.
    for (CChildProcess& watcher : watchers)
        ASSERT_EQ(watcher.ReadLine(), "0");
    DebugRequest(k_unRight, "disconnect");
    for (CChildProcess& watcher : watchers)
        EXPECT_EQ(watcher.ReadLine(), "2");

    ASSERT_TRUE(Server().WaitForEvent(VREvent_TrackedDeviceRoleChanged));
    EXPECT_EQ(Server().LockTracking()->unRightHandDevice, k_unTrackedDeviceIndexInvalid);
    DebugRequest(k_unRight, "connect");
    ASSERT_TRUE(Server().WaitForEvent(VREvent_TrackedDeviceRoleChanged));
    EXPECT_EQ(Server().LockTracking()->unRightHandDevice, k_unRight);
}

TEST_F(RunningSystem, TheEyesFollowTheHeadsetsIpdAndTheUsersOffset) {
    // An ASSERT in here leaves only the lambda, so the test goes on after a failure.
    const auto ExpectIpd = [this](float flIpd) {
        const auto event = Server().WaitForEvent(VREvent_IpdChanged);
        ASSERT_TRUE(event);
        EXPECT_FLOAT_EQ(event->data.flIpdMeters, flIpd);
        EXPECT_FLOAT_EQ(Server().LockTracking()->eyes[Eye_Right].eyeToHead.m[0][3], flIpd / 2);
    };
    DebugRequest(k_unHeadset, "ipd 0.07");
    ExpectIpd(0.07f);
    // The offset is added to the headset's own distance: 0.07 + 0.002 = 0.072 m, which puts the
    // right eye at 0.036 m.
    SetSetting("lumetra", "ipdOffset", 0.002);
    ExpectIpd(0.072f);
}

} // namespace
