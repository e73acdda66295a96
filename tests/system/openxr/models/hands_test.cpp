/*
 * Checks the runtime's hand tracking with controllers as the source of the hands. The fixture
 * holds a session, a base space and the latest tracker; creating a tracker replaces the stored
 * handle, and locating uses whatever tracker and base space are stored. A location comes back as a
 * plain copy, so tests can compare hands taken at different times or from different trackers.
 * Controller input, velocity and disconnection are set by debug requests, after which the tests
 * poll until the runtime shows the effect.
 */
#include "support/openxr/xrapplication.h"
#include "support/waitfor.h"
#include "vrcommon/math/quaternion.h"

using namespace support;
using namespace testing;

namespace {

constexpr uint32_t k_unJoints = XR_HAND_JOINT_COUNT_EXT;
constexpr vr::TrackedDeviceIndex_t k_unRightHand = 2;

struct Hand_t {
    vr::HmdVector3_t Position(int nJoint) const {
        const XrVector3f& position = joints[nJoint].pose.position;
        return {{position.x, position.y, position.z}};
    }

    // Turns an axis of the joint into the base space. The OpenXR quaternion keeps w last and the
    // other type takes it first, hence the reordering.
    vr::HmdVector3_t Axis(int nJoint, const vr::HmdVector3_t& axis) const {
        const XrQuaternionf& q = joints[nJoint].pose.orientation;
        return QuaternionRotateVector(vr::HmdQuaternion_t{q.w, q.x, q.y, q.z}, axis);
    }

    /// From the wrist.
    float Reach(int nJoint) const {
        return Vector_Length(Position(nJoint) - Position(XR_HAND_JOINT_WRIST_EXT));
    }

    XrResult eResult;
    bool bActive;
    std::array<XrHandJointLocationEXT, k_unJoints> joints;
};

class XrHands : public RunningSystem {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        m_app.emplace(std::vector{"XR_EXT_hand_tracking", "XR_EXT_hand_joints_motion_range",
                                  "XR_EXT_hand_tracking_data_source"});
        XR_CHECK(m_app->CreateSession());
        XR_CHECK(m_app->BeginSession());
        m_base = m_app->CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
    }

    XrResult Create(XrHandEXT eHand, const void* pNext = nullptr) {
        const auto info = Typed<XrHandTrackerCreateInfoEXT>({.next = pNext, .hand = eHand});
        return XR_FUNCTION(*m_app, xrCreateHandTrackerEXT)(m_app->session, &info, &m_tracker);
    }

    // The chained structure and the list live only until this returns, which suffices because
    // Create makes the runtime call before that.
    XrResult CreateFor(std::vector<XrHandTrackingDataSourceEXT> sources) {
        const auto info = Typed<XrHandTrackingDataSourceInfoEXT>(
            {.requestedDataSourceCount = uint32_t(sources.size()),
             .requestedDataSources = sources.data()});
        return Create(XR_HAND_RIGHT_EXT, &info);
    }

    // The defaults describe a valid request, so a test names just the field it wants to spoil or
    // extend.
    struct Query_t {
        const void* pInfoNext = nullptr;
        void* pLocationsNext = nullptr;
        XrTime nTime = CXrApplication::Now();
        uint32_t unJoints = k_unJoints;
    };

    Hand_t Locate() { return Locate(Query_t{}); }
    Hand_t Locate(const Query_t& query) {
        Hand_t hand;
        // All flags start set, so flags of zero in a result prove that the runtime wrote to that
        // joint.
        hand.joints.fill({.locationFlags = ~0ull});
        const auto info = Typed<XrHandJointsLocateInfoEXT>(
            {.next = query.pInfoNext, .baseSpace = m_base, .time = query.nTime});
        auto locations = Typed<XrHandJointLocationsEXT>({.next = query.pLocationsNext,
                                                         .jointCount = query.unJoints,
                                                         .jointLocations = hand.joints.data()});
        hand.eResult = XR_FUNCTION(*m_app, xrLocateHandJointsEXT)(m_tracker, &info, &locations);
        hand.bActive = locations.isActive;
        return hand;
    }

    // The hand may not be active at once, so it is polled first and then located afresh for the
    // result.
    Hand_t LocateOnceActive(XrHandEXT eHand) {
        XR_CHECK(Create(eHand));
        EXPECT_TRUE(WaitFor([&] { return Locate().bActive; }));
        return Locate();
    }

    std::optional<CXrApplication> m_app;
    XrSpace m_base;
    XrHandTrackerEXT m_tracker;
};

TEST_F(XrHands, JointsMakeTwoMirroredHandsWithTheStandardAxes) {
    const Hand_t left = LocateOnceActive(XR_HAND_LEFT_EXT);
    const Hand_t right = LocateOnceActive(XR_HAND_RIGHT_EXT);
    EXPECT_LT(Vector_Length(right.Position(XR_HAND_JOINT_PALM_EXT) -
                            vr::HmdVector3_t{{0.2f, 1.4f, -0.5f}}),
              0.2f);

    // A right hand's thumb is on the left when its back is up and its fingers point away.
    const vr::HmdVector3_t x{{1, 0, 0}}, y{{0, 1, 0}}, z{{0, 0, 1}};
    // The thumb must lie at least one centimetre along the palm's negative x.
    EXPECT_LT(Vector_Dot(right.Axis(XR_HAND_JOINT_PALM_EXT, x),
                         right.Position(XR_HAND_JOINT_THUMB_PROXIMAL_EXT) -
                             right.Position(XR_HAND_JOINT_PALM_EXT)),
              -0.01f);
    for (const vr::HmdVector3_t& axis : {y, z})
        EXPECT_GT(Vector_Dot(right.Axis(XR_HAND_JOINT_WRIST_EXT, axis),
                             right.Axis(XR_HAND_JOINT_PALM_EXT, axis)),
                  0.9f);

    // Negates x, which is a reflection in the plane between the hands.
    const auto Mirror = [](vr::HmdVector3_t vector) { return vector.v[0] *= -1, vector; };
    for (int nJoint = 0; nJoint < int(k_unJoints); ++nJoint) {
        SCOPED_TRACE(nJoint);
        // 15 is all four flags: orientation and position, each both valid and tracked.
        EXPECT_EQ(right.joints[nJoint].locationFlags, 15u);
        EXPECT_THAT(right.joints[nJoint].radius, AllOf(Gt(0.006f), Lt(0.022f)));
        EXPECT_LT(Vector_Length(Mirror(left.Position(nJoint)) - right.Position(nJoint)), 1e-3f);
        // A reflection turns a right-handed frame into a left-handed one. With y and z matching, x
        // would point the opposite way, so it is left out.
        for (const vr::HmdVector3_t& axis : {y, z})
            EXPECT_GT(Vector_Dot(Mirror(left.Axis(nJoint, axis)), right.Axis(nJoint, axis)), 0.99f);
        if (nJoint <= XR_HAND_JOINT_WRIST_EXT)
            continue;
        // A tip has no bone beyond it and shares the direction of the one before. Joint 6 is
        // compared with the bone from 6 to 7, but joint 10, a tip, with that from 9 to 10; this
        // also keeps nFrom + 1 within the array at joint 25. The z axis points back towards the
        // wrist.
        const int nFrom = nJoint % 5 == 0 ? nJoint - 1 : nJoint; // Every fifth joint is a tip.
        EXPECT_GT(Vector_Dot(right.Axis(nJoint, z),
                             Vector_Normalize(right.Position(nFrom) - right.Position(nFrom + 1))),
                  0.999f);
    }
}

TEST_F(XrHands, FingersFollowTheSkeletonInEitherRange) {
    const Hand_t open = LocateOnceActive(XR_HAND_RIGHT_EXT);
    ASSERT_EQ(DebugRequest(k_unRightHand, "input /input/trigger/value 1"), "ok");
    constexpr int k_nTip = XR_HAND_JOINT_INDEX_TIP_EXT;
    // Waits until the index fingertip is four centimetres nearer the wrist than in the open hand.
    ASSERT_TRUE(WaitFor([&] { return Locate().Reach(k_nTip) < open.Reach(k_nTip) - 0.04f; }));

    const Hand_t fist = Locate();
    // The trigger moves the index finger alone, so the ring finger must stay within a tenth of a
    // millimetre.
    EXPECT_NEAR(fist.Reach(XR_HAND_JOINT_RING_TIP_EXT), open.Reach(XR_HAND_JOINT_RING_TIP_EXT),
                1e-4);
    const auto range = Typed<XrHandJointsMotionRangeInfoEXT>(
        {.handJointsMotionRange = XR_HAND_JOINTS_MOTION_RANGE_CONFORMING_TO_CONTROLLER_EXT});
    // Fingers held to the controller's shape cannot close as far, so the same trigger leaves the
    // tip over five millimetres further out.
    EXPECT_GT(Locate({.pInfoNext = &range}).Reach(k_nTip), fist.Reach(k_nTip) + 0.005f);
}

TEST_F(XrHands, PosesAndBothVelocitiesAreInTheBaseSpace) {
    const vr::HmdVector3_t tip = LocateOnceActive(XR_HAND_RIGHT_EXT).Position(k_unJoints - 1);
    const XrQuaternionf quarterLeft{0, float(M_SQRT1_2), 0, float(M_SQRT1_2)};
    // The new base is one metre along x and turned a quarter to the left about y. A stage point
    // (0.2, 1.4, -0.5) becomes (-0.8, 1.4, -0.5) after the shift and (0.5, 1.4, -0.8) after the
    // turn.
    m_base = m_app->CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE, {quarterLeft, {1, 0, 0}});
    EXPECT_THAT(Locate().joints.back().pose.position,
                IsNearVector(-tip.v[2], tip.v[1], tip.v[0] - 1));

    ASSERT_EQ(DebugRequest(k_unRightHand, "velocity 1 0 0 2 0 0"), "ok");
    std::array<XrHandJointVelocityEXT, k_unJoints> joints{};
    auto velocities = Typed<XrHandJointVelocitiesEXT>(
        {.jointCount = k_unJoints, .jointVelocities = joints.data()});
    // The array starts at zero, so the wait ends once the runtime reports the new speed, which
    // lies along z in the turned base.
    ASSERT_TRUE(WaitFor([&] {
        return Locate({.pLocationsNext = &velocities}).bActive && joints[0].linearVelocity.z > 0.5f;
    }));
    EXPECT_EQ(joints.back().velocityFlags, 3u);
    // Velocities are turned but not shifted: (1, 0, 0) becomes (0, 0, 1) and (2, 0, 0) becomes (0,
    // 0, 2).
    EXPECT_THAT(joints.back().linearVelocity, IsNearVector(0, 0, 1));
    EXPECT_THAT(joints.back().angularVelocity, IsNearVector(0, 0, 2));
}

TEST_F(XrHands, AHandIsInactiveWithoutItsControllerOrFromAnUnwantedSource) {
    auto state = Typed<XrHandTrackingDataSourceStateEXT>();
    LocateOnceActive(XR_HAND_RIGHT_EXT);
    // This tracker was created without a list of sources, and asking it for the source's state is
    // an error.
    EXPECT_EQ(Locate({.pLocationsNext = &state}).eResult, XR_ERROR_VALIDATION_FAILURE);

    // The order matters: the tracker that accepts controllers is made last and stays stored, so
    // the wait after the disconnection starts from an active hand.
    for (const bool bWanted : {false, true}) {
        XR_CHECK(CreateFor({bWanted ? XR_HAND_TRACKING_DATA_SOURCE_CONTROLLER_EXT
                                    : XR_HAND_TRACKING_DATA_SOURCE_UNOBSTRUCTED_EXT}));
        const Hand_t hand = Locate({.pLocationsNext = &state});
        EXPECT_EQ(hand.eResult, XR_SUCCESS);
        EXPECT_EQ(hand.bActive, bWanted);
        EXPECT_EQ(bool(state.isActive), bWanted);
        // The source is named even for the tracker that did not ask for it and whose hand is
        // inactive.
        EXPECT_EQ(state.dataSource, XR_HAND_TRACKING_DATA_SOURCE_CONTROLLER_EXT);
    }

    ASSERT_EQ(DebugRequest(k_unRightHand, "disconnect"), "ok");
    ASSERT_TRUE(WaitFor([&] { return !Locate().bActive; }));
    const Hand_t hand = Locate();
    EXPECT_EQ(hand.eResult, XR_SUCCESS);
    // An inactive hand is still a success, but every joint's flags, preset to ones by Locate, must
    // have been cleared.
    EXPECT_THAT(hand.joints, Each(Field(&XrHandJointLocationEXT::locationFlags, 0u)));
}

TEST_F(XrHands, BadArgumentsAreRefused) {
    constexpr auto k_eSource = XR_HAND_TRACKING_DATA_SOURCE_CONTROLLER_EXT;
    EXPECT_EQ(CreateFor({}), XR_ERROR_VALIDATION_FAILURE);
    // A source listed twice is refused just like an empty list.
    EXPECT_EQ(CreateFor({k_eSource, k_eSource}), XR_ERROR_VALIDATION_FAILURE);

    XR_CHECK(Create(XR_HAND_LEFT_EXT));
    XrHandJointVelocityEXT one;
    auto tooFew = Typed<XrHandJointVelocitiesEXT>({.jointCount = 1, .jointVelocities = &one});
    EXPECT_EQ(Locate({.pLocationsNext = &tooFew}).eResult, XR_ERROR_VALIDATION_FAILURE);
    // One fewer than the 26 joints of the standard set.
    EXPECT_EQ(Locate({.unJoints = 25}).eResult, XR_ERROR_VALIDATION_FAILURE);
    EXPECT_EQ(Locate({.nTime = 0}).eResult, XR_ERROR_TIME_INVALID);
    XR_CHECK(XR_FUNCTION(*m_app, xrDestroyHandTrackerEXT)(m_tracker));
    EXPECT_EQ(Locate().eResult, XR_ERROR_HANDLE_INVALID);
}

} // namespace
