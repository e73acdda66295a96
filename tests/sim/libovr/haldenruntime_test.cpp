#include "haldenstandin.h"

#include "os/clock.h"
#include "os/library.h"
#include "outside/libovr.h"
#include "tandril/driverdevice.h"

#include <cmath>
#include <numbers>

namespace {

using HaldenRuntime = CHaldenStandIn<LibOvrApi_t>;

// Gives the rotation by flAngle radians about an axis, which must have unit length for the result
// to be a unit quaternion. Half the angle goes into the sine and cosine: 0.5 about y gives y = sin
// 0.25, about 0.247, and w = cos 0.25, about 0.969.
OvrQuatf_t AboutAxis(float x, float y, float z, float flAngle) {
    const float flSin = std::sin(flAngle / 2);
    return {x * flSin, y * flSin, z * flSin, std::cos(flAngle / 2)};
}

// The Hamilton product, which turns by b first and then by a. The order matters: the camera test
// puts the heading on the left so that the tilt is about the camera's own x axis.
OvrQuatf_t Multiply(const OvrQuatf_t& a, const OvrQuatf_t& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

TEST_F(HaldenRuntime, SessionsAreIdsThatOnlyTheLiveOnesPass) {
    OvrSession_t notYet = nullptr;
    EXPECT_EQ(m_pApi->ovr_Create(&notYet, nullptr), OvrError_NotInitialized);

    const OvrSession_t session = Start();
    ASSERT_NE(session, nullptr);
    OvrSessionStatus_t status{};
    EXPECT_EQ(m_pApi->ovr_GetSessionStatus(session, &status), OvrSuccess);
    EXPECT_TRUE(status.bHmdPresent && status.bIsVisible);

    // A value that was never handed out as a session. The runtime has to refuse it without
    // following it as a pointer.
    const auto forged = reinterpret_cast<OvrSession_t>(reinterpret_cast<uintptr_t>(session) + 7);
    EXPECT_EQ(m_pApi->ovr_GetSessionStatus(forged, &status), OvrError_InvalidSession);
    m_pApi->ovr_Destroy(session);
    EXPECT_EQ(m_pApi->ovr_GetSessionStatus(session, &status), OvrError_InvalidSession);
    // This call and the next return their records by value and have no result code, so a dead
    // session shows as zeroed fields.
    EXPECT_EQ(m_pApi->ovr_GetTrackingState(session, 0, false).headPose.dTimeInSeconds, 0);
    EXPECT_EQ(m_pApi->ovr_GetHmdDesc(session).resolution.nWidth, 0)
        << "without a session only the headset's type is told";
    EXPECT_EQ(m_pApi->ovr_GetHmdDesc(nullptr).nType, OvrHmd_CV1);
}

TEST_F(HaldenRuntime, TheServiceAndHeadsetAreWhatTheControlSays) {
    // A missing headset does not stop the service: detection and initialisation still work, and
    // only creating a session fails, leaving the handle null.
    Control([](HaldenControl_t& control) { control.bHmdConnected = 0; });
    OvrDetectResult_t detected = m_pApi->ovr_Detect(0);
    EXPECT_TRUE(detected.bServiceRunning);
    EXPECT_FALSE(detected.bHmdConnected);
    OvrInitParams_t params{};
    ASSERT_EQ(m_pApi->ovr_Initialize(&params), OvrSuccess);
    OvrSession_t session = nullptr;
    EXPECT_EQ(m_pApi->ovr_Create(&session, nullptr), OvrError_NoHmd);
    EXPECT_EQ(session, nullptr);
    // Ends the initialisation made above, so that the one below is a fresh attempt against the
    // stopped service.
    m_pApi->ovr_Shutdown();

    Control([](HaldenControl_t& control) { control.bServiceRunning = 0; });
    detected = m_pApi->ovr_Detect(0);
    EXPECT_FALSE(detected.bServiceRunning || detected.bHmdConnected);
    EXPECT_EQ(m_pApi->ovr_Initialize(&params), HaldenError_ServiceNotRunning);
}

TEST_F(HaldenRuntime, ItsClockRunsTenThousandSecondsAheadAndSamplesEachMillisecond) {
    const OvrSession_t session = Start();
    const auto SystemSeconds = [] {
        return static_cast<double>(os::GetTicks()) / os::k_nTicksPerSecond + 10'000.0;
    };
    // The runtime's time is read between two system readings and must lie between them. The
    // microsecond of slack is for rounding in the doubles.
    const double dBefore = SystemSeconds();
    const double dRuntime = m_pApi->ovr_GetTimeInSeconds();
    const double dAfter = SystemSeconds();
    EXPECT_LE(dBefore, dRuntime + 1e-6);
    EXPECT_LE(dRuntime, dAfter + 1e-6);

    const OvrTrackingState_t first = m_pApi->ovr_GetTrackingState(session, 0, false);
    const double dMilliseconds = first.headPose.dTimeInSeconds * 1000;
    // Sample times fall on whole milliseconds: 10'005.123 seconds gives 10'005'123, whereas
    // 10'005.1234 would be 0.4 away from a whole number.
    EXPECT_NEAR(dMilliseconds, std::round(dMilliseconds), 1e-3);
    // The time has to move on as well, which a sample frozen at the first millisecond would not
    // do.
    EXPECT_TRUE(WaitFor([&] {
        return m_pApi->ovr_GetTrackingState(session, 0, false).headPose.dTimeInSeconds >
               first.headPose.dTimeInSeconds;
    }));
}

TEST_F(HaldenRuntime, TheScriptedHeadHandsAndATapReachTheSamples) {
    const OvrSession_t session = Start();
    const OvrQuatf_t turned = AboutAxis(0, 1, 0, 0.5f);
    // The tap is set a little ahead, in the runtime's own time, to leave room for the script to be
    // in place before it starts.
    const double dTapStart = m_pApi->ovr_GetTimeInSeconds() + 0.02;
    Control([&](HaldenControl_t& control) {
        control.tracking.head.pose = {turned, {0.1f, 1.6f, -0.2f}};
        control.tracking.head.linearAcceleration = {0, 0.5f, 0};
        control.tracking.unHeadStatus = OvrStatus_OrientationTracked | OvrStatus_OrientationValid;
        control.tracking.hands[OvrHand_Right].pose.position = {0.3f, 1.2f, -0.4f};
        control.tracking.unHandStatus[OvrHand_Right] = OvrStatus_OrientationValid;
        // Start time, length in seconds and the acceleration to add. The step counts only because
        // unStepCount takes it in.
        control.tracking.steps[0] = {dTapStart, 0.05, {2, 2, 2}};
        control.tracking.unStepCount = 1;
    });

    // The acceleration is left out of these checks, so they hold whether or not the tap has begun.
    const OvrTrackingState_t first = m_pApi->ovr_GetTrackingState(session, 0, false);
    EXPECT_FLOAT_EQ(first.headPose.pose.orientation.y, turned.y);
    EXPECT_FLOAT_EQ(first.headPose.pose.position.z, -0.2f);
    EXPECT_EQ(first.unStatusFlags, OvrStatus_OrientationTracked | OvrStatus_OrientationValid);
    EXPECT_FLOAT_EQ(first.handPoses[OvrHand_Right].pose.position.x, 0.3f);
    EXPECT_EQ(first.unHandStatusFlags[OvrHand_Right], OvrStatus_OrientationValid);

    // Each sample holds the step exactly while its time lies within it.
    bool bSawStep = false;
    OvrTrackingState_t sample{};
    ASSERT_TRUE(WaitFor([&] {
        sample = m_pApi->ovr_GetTrackingState(session, 0, false);
        const double dTime = sample.headPose.dTimeInSeconds;
        // The start belongs to the step and the end does not. Inside it the scripted head
        // acceleration is added to, so y reads 0.5 + 2 = 2.5 and x reads 0 + 2 = 2.
        const bool bInStep = dTime >= dTapStart && dTime < dTapStart + 0.05;
        EXPECT_FLOAT_EQ(sample.headPose.linearAcceleration.x, bInStep ? 2.0f : 0.0f);
        EXPECT_FLOAT_EQ(sample.headPose.linearAcceleration.y, bInStep ? 2.5f : 0.5f);
        bSawStep = bSawStep || bInStep;
        // A failure also ends the polling, since the same mismatch would otherwise be reported
        // again at every further sample.
        return dTime >= dTapStart + 0.05 || testing::Test::HasFailure();
    }));
    // The step lasts 50 milliseconds, and a busy machine may not run the test in that time.
    // Nothing was then proved about the step, so the test is skipped rather than passed.
    if (!bSawStep)
        GTEST_SKIP() << "the test was not scheduled during the step";
}

TEST_F(HaldenRuntime, ATiltedCameraKeepsItsHeadingInTheLevelledPose) {
    const OvrSession_t session = Start();
    const OvrQuatf_t heading = AboutAxis(0, 1, 0, std::numbers::pi_v<float> / 2);
    // A quarter turn about the vertical with a tilt of 0.4 radians inside it. Levelling must take
    // out the tilt and leave the quarter turn, with y and w both about 0.707.
    const OvrQuatf_t tilted = Multiply(heading, AboutAxis(1, 0, 0, -0.4f));
    Control([&](HaldenControl_t& control) {
        control.tracking.trackers[1] = {{1.3f, 0.9f, 0.4f, 2.5f},
                                        OvrTracker_Connected | OvrTracker_PoseTracked,
                                        {tilted, {1, 2, 3}}};
        // Index 1 is the last tracker that counts, and index 2 the first past the end.
        control.tracking.unTrackerCount = 2;
    });
    ASSERT_EQ(m_pApi->ovr_GetTrackerCount(session), 2u);
    EXPECT_FLOAT_EQ(m_pApi->ovr_GetTrackerDesc(session, 1).flFrustumFarZInMeters, 2.5f);
    const OvrTrackerPose_t pose = m_pApi->ovr_GetTrackerPose(session, 1);
    EXPECT_EQ(pose.unTrackerFlags, OvrTracker_Connected | OvrTracker_PoseTracked);
    EXPECT_FLOAT_EQ(pose.pose.orientation.x, tilted.x);
    // The levelled orientation is computed, so it is compared with a tolerance, while the raw pose
    // above must come through as scripted.
    EXPECT_NEAR(pose.leveledPose.orientation.x, 0, 1e-6);
    EXPECT_NEAR(pose.leveledPose.orientation.z, 0, 1e-6);
    EXPECT_NEAR(pose.leveledPose.orientation.y, heading.y, 1e-5);
    EXPECT_NEAR(pose.leveledPose.orientation.w, heading.w, 1e-5);
    EXPECT_FLOAT_EQ(pose.leveledPose.position.z, 3);
    // The pose is returned without a result code, so empty flags are how a bad index shows.
    EXPECT_EQ(m_pApi->ovr_GetTrackerPose(session, 2).unTrackerFlags, 0u) << "past the count";
}

TEST_F(HaldenRuntime, ControllersGiveTheirInputsAndNoteVibrations) {
    const OvrSession_t session = Start();
    Control([](HaldenControl_t& control) {
        control.unConnectedControllers =
            OvrControllerType_LTouch | OvrControllerType_RTouch | OvrControllerType_Remote;
        control.touchInput.unButtons = OvrButton_X;
        control.touchInput.flIndexTriggerRaw[OvrHand_Left] = 0.75f;
        control.remoteInput.unButtons = OvrButton_Up;
    });
    // The three types scripted above, together in one mask.
    EXPECT_EQ(m_pApi->ovr_GetConnectedControllerTypes(session), 0x7u);
    OvrInputState_t input{};
    ASSERT_EQ(m_pApi->ovr_GetInputState(session, OvrControllerType_LTouch, &input), OvrSuccess);
    // Exact equality matters here: the remote's button is down too and must not leak into the
    // Touch answer, nor the X button into the remote's below.
    EXPECT_EQ(input.unButtons, OvrButton_X);
    EXPECT_FLOAT_EQ(input.flIndexTriggerRaw[OvrHand_Left], 0.75f);
    ASSERT_EQ(m_pApi->ovr_GetInputState(session, OvrControllerType_Remote, &input), OvrSuccess);
    EXPECT_EQ(input.unButtons, OvrButton_Up);

    // The scripted button stays pressed and only the connection goes, so the idle reading must
    // come from the connection mask. The call still succeeds.
    Control([](HaldenControl_t& control) { control.unConnectedControllers = 0; });
    ASSERT_EQ(m_pApi->ovr_GetInputState(session, OvrControllerType_LTouch, &input), OvrSuccess);
    EXPECT_EQ(input.unButtons, 0u) << "a controller that is off reads as idle";

    EXPECT_EQ(m_pApi->ovr_SetControllerVibration(session, OvrControllerType_RTouch, 1, 0.5f),
              OvrSuccess);
    // Stopping is a vibration with zero amplitude and gets a record of its own, after the one that
    // started it.
    EXPECT_EQ(m_pApi->ovr_SetControllerVibration(session, OvrControllerType_RTouch, 0, 0),
              OvrSuccess);
    Control([](const HaldenControl_t& control) {
        ASSERT_EQ(control.vibrations.unCount, 2u);
        const HaldenVibration_t& started = *control.vibrations.Find(0);
        EXPECT_EQ(started.unControllerType, OvrControllerType_RTouch);
        EXPECT_FLOAT_EQ(started.flFrequency, 1);
        EXPECT_FLOAT_EQ(started.flAmplitude, 0.5f);
        EXPECT_FLOAT_EQ(control.vibrations.Find(1)->flAmplitude, 0);
    });
}

TEST_F(HaldenRuntime, BoundariesAnswerWithTheirPointsOrAsInvalidOrFailed) {
    const OvrSession_t session = Start();
    struct Case_t {
        OvrResult_t nMode;
        OvrResult_t nExpected;
        int32_t nExpectedCount;
    };
    // An invalid boundary is still a success code and still gives its three points. A real failure
    // gives a count of 0 and zero dimensions.
    for (const Case_t& test : {Case_t{OvrSuccess, OvrSuccess, 3},
                               Case_t{OvrSuccess_BoundaryInvalid, OvrSuccess_BoundaryInvalid, 3},
                               Case_t{HaldenError_Failed, HaldenError_Failed, 0}}) {
        SCOPED_TRACE(test.nMode);
        Control([&](HaldenControl_t& control) {
            control.outerBoundary.nResult = test.nMode;
            control.outerBoundary.unPointCount = 3;
            control.outerBoundary.points[2] = {1.5f, 0, -1};
            control.outerBoundary.dimensions = {3, 0, 2};
        });
        // Starts at a value no answer uses, to show that the count is written even when the call
        // fails.
        int32_t nCount = -1;
        // Without a point buffer the call only tells the count; the second call fetches the
        // points.
        EXPECT_EQ(m_pApi->ovr_GetBoundaryGeometry(session, OvrBoundary_Outer, nullptr, &nCount),
                  test.nExpected);
        EXPECT_EQ(nCount, test.nExpectedCount);
        std::array<OvrVector3f_t, 3> points{};
        EXPECT_EQ(
            m_pApi->ovr_GetBoundaryGeometry(session, OvrBoundary_Outer, points.data(), &nCount),
            test.nExpected);
        if (test.nExpectedCount) {
            EXPECT_FLOAT_EQ(points[2].x, 1.5f);
        }
        OvrVector3f_t dimensions{};
        EXPECT_EQ(m_pApi->ovr_GetBoundaryDimensions(session, OvrBoundary_Outer, &dimensions),
                  test.nExpected);
        EXPECT_FLOAT_EQ(dimensions.x, test.nExpectedCount ? 3.0f : 0.0f);
    }

    // Starts as true, so that the false below has to come from the runtime.
    bool bVisible = true;
    // The outer boundary was left failing by the last case above, yet this call answers from
    // bBoundaryVisible alone: invalid while it is 0, success once it is 1.
    EXPECT_EQ(m_pApi->ovr_GetBoundaryVisible(session, &bVisible), OvrSuccess_BoundaryInvalid);
    EXPECT_FALSE(bVisible);
    Control([](HaldenControl_t& control) { control.bBoundaryVisible = 1; });
    EXPECT_EQ(m_pApi->ovr_GetBoundaryVisible(session, &bVisible), OvrSuccess);
    EXPECT_TRUE(bVisible);
}

TEST_F(HaldenRuntime, TheRecenterFlagStaysUntilCleared) {
    const OvrSession_t session = Start();
    Control([](HaldenControl_t& control) { control.sessionStatus.bShouldRecenter = true; });
    OvrSessionStatus_t status{};
    ASSERT_EQ(m_pApi->ovr_GetSessionStatus(session, &status), OvrSuccess);
    EXPECT_TRUE(status.bShouldRecenter);
    // Read twice, because reading the status must not clear the flag.
    ASSERT_EQ(m_pApi->ovr_GetSessionStatus(session, &status), OvrSuccess);
    EXPECT_TRUE(status.bShouldRecenter);
    EXPECT_EQ(m_pApi->ovr_ClearShouldRecenterFlag(session), OvrSuccess);
    ASSERT_EQ(m_pApi->ovr_GetSessionStatus(session, &status), OvrSuccess);
    EXPECT_FALSE(status.bShouldRecenter);
    Control([](const HaldenControl_t& control) { EXPECT_EQ(control.unRecenterFlagClears, 1u); });
}

TEST_F(HaldenRuntime, AudioIdsAreWideText) {
    // The audio calls take no session, so the returned one is not kept.
    Start();
    Control([](HaldenControl_t& control) {
        // The copy pads the rest of the field with zeros, so the short text stays terminated. Its
        // accented letter would not survive a detour through plain ASCII.
        std::wcsncpy(control.audioOutId, L"{out}.{\u00e9}", k_unOvrAudioIdLength);
    });
    wchar_t id[k_unOvrAudioIdLength];
    ASSERT_EQ(m_pApi->ovr_GetAudioDeviceOutGuidStr(id), OvrSuccess);
    EXPECT_STREQ(id, L"{out}.{\u00e9}");
    // No test text was set for the input device, so this must be the runtime's own default.
    ASSERT_EQ(m_pApi->ovr_GetAudioDeviceInGuidStr(id), OvrSuccess);
    EXPECT_NE(std::wstring(id).find(L"halden-in"), std::wstring::npos);
}

TEST_F(HaldenRuntime, StencilMeshesFollowTheFieldOfViewAndCanBeSpoiled) {
    const OvrSession_t session = Start();
    // Fetches a mesh in two calls, as the API intends: the first has no buffers and only learns
    // the counts, the second fills vectors of exactly those sizes.
    const auto Mesh = [&](int32_t nType, OvrFovPort_t fov) {
        const OvrFovStencilDesc_t desc{
            nType, OvrFovStencilFlag_MeshOriginAtBottomLeft, OvrEye_Left, fov, {0, 0, 0, 1}};
        OvrFovStencilMeshBuffer_t counts{};
        EXPECT_EQ(m_pApi->ovr_GetFovStencil(session, &desc, &counts), OvrSuccess);
        std::vector<OvrVector2f_t> vertices(counts.nUsedVertexCount);
        std::vector<uint16_t> indices(counts.nUsedIndexCount);
        OvrFovStencilMeshBuffer_t mesh{counts.nUsedVertexCount, 0, vertices.data(),
                                       counts.nUsedIndexCount,  0, indices.data()};
        EXPECT_EQ(m_pApi->ovr_GetFovStencil(session, &desc, &mesh), OvrSuccess);
        return std::pair(vertices, indices);
    };
    const OvrFovPort_t even{1, 1, 1, 1};
    // The up tangent stays 1 and the down tangent shrinks to 0.8. Measured from the bottom, the
    // optical axis moves from 1 / 2 = 0.5 to 0.8 / 1.8, about 0.44.
    const OvrFovPort_t lowered{1.0f, 0.8f, 1, 1};
    for (const int32_t nType :
         {OvrFovStencil_HiddenArea, OvrFovStencil_VisibleArea, OvrFovStencil_BorderLine}) {
        SCOPED_TRACE(nType);
        const auto [vertices, indices] = Mesh(nType, even);
        ASSERT_FALSE(vertices.empty());
        ASSERT_FALSE(indices.empty());
        // An index must name an existing vertex, the rule that the spoiled mesh at the end breaks
        // on purpose.
        for (const uint16_t unIndex : indices)
            EXPECT_LT(unIndex, vertices.size());
        for (const OvrVector2f_t& vertex : vertices) {
            EXPECT_GE(vertex.x, 0);
            EXPECT_LE(vertex.y, 1);
        }
        // A mesh that ignored the field of view would have its second vertex at the same height in
        // both.
        EXPECT_NE(Mesh(nType, lowered).first[1].y, vertices[1].y);
    }
    // The visible fan starts at the optical axis, which a lower field of view moves down.
    EXPECT_FLOAT_EQ(Mesh(OvrFovStencil_VisibleArea, even).first[0].y, 0.5f);
    EXPECT_LT(Mesh(OvrFovStencil_VisibleArea, lowered).first[0].y, 0.5f);

    Control([](HaldenControl_t& control) { control.bStencilIndexPastVertices = 1; });
    const auto [vertices, indices] = Mesh(OvrFovStencil_HiddenArea, even);
    // The last index equals the vertex count, one too high: with 8 vertices the valid indices are
    // 0 to 7 and this one would be 8.
    EXPECT_EQ(indices.back(), vertices.size());
}

TEST_F(HaldenRuntime, InitialisationLogsItsLinesAndTakesItsTime) {
    Control([](HaldenControl_t& control) {
        control.initializeLog[0] = {1, "Starting"};
        control.initializeLog[1] = {k_nOvrLogLevelError, "{ERR-079} The headset is in use"};
        // Says how many of the log entries to play, so it has to match the two filled in above.
        control.unInitializeLogCount = 2;
        control.unInitializeDelayMs = 150;
    });
    // The callback is a plain function pointer, so its lambda cannot capture anything. A static
    // can be used without a capture.
    static std::vector<std::pair<int32_t, std::string>> s_lines;
    OvrInitParams_t params{};
    // An arbitrary value that the runtime must hand back to the callback untouched.
    params.uUserData = 7;
    params.pfnLogCallback = [](uintptr_t uUserData, int32_t nLevel, const char* pchText) {
        EXPECT_EQ(uUserData, 7u);
        s_lines.emplace_back(nLevel, pchText);
    };
    const int64_t nStart = os::GetTicks();
    EXPECT_EQ(m_pApi->ovr_Initialize(&params), OvrSuccess);
    // The 150 milliseconds of delay in ticks of a nanosecond. There is no upper limit, since a
    // loaded machine may take longer.
    EXPECT_GE(os::GetTicks() - nStart, 150'000'000);
    // Both lines must have arrived by the time ovr_Initialize returns.
    ASSERT_EQ(s_lines.size(), 2u);
    EXPECT_EQ(s_lines[1].first, k_nOvrLogLevelError);
    EXPECT_EQ(s_lines[1].second, "{ERR-079} The headset is in use");
}

} // namespace

namespace {

TEST_F(HaldenRuntime, TheReplacementCopyCountsItsThrottlingUpdates) {
    // Holds the library for the whole test, so that the search by name below finds it loaded.
    const auto library = os::CLibrary::Load(
        support::BuildPath("testbin/vendor/halden_replacement/VirtualDesktop.LibOVRRT64_1.so"));
    ASSERT_TRUE(library);
    // As a driver finds it: already loaded, by its name.
    const auto loaded = os::CLibrary::FindLoaded("VirtualDesktop.LibOVRRT64_1.so");
    ASSERT_TRUE(loaded);
    void (*pfnUpdate)(const vr::DriverDirectThrottling_t*) = nullptr;
    ASSERT_TRUE(loaded->Bind("UpdateThrottling", pfnUpdate));
    const char* (*pfnVersion)() = nullptr;
    EXPECT_TRUE(loaded->Bind("ovr_GetVersionString", pfnVersion)) << "a whole copy of the runtime";

    const vr::DriverDirectThrottling_t throttling{.unFramesToThrottle = 2};
    pfnUpdate(&throttling);
    // The same values again: the runtime counts calls, not changes, so the count must reach 2.
    pfnUpdate(&throttling);
    // No session was started, yet the updates made through the separately loaded library show up
    // in this control block.
    Control([](const HaldenControl_t& control) {
        EXPECT_EQ(control.unThrottlingUpdates, 2u);
        EXPECT_EQ(control.unLastFramesToThrottle, 2u);
    });
}

} // namespace
