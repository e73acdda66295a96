/*
 * Checks that an OpenXR application's calls in each frame cost nothing once they are warm. The
 * first fixture builds a headless session with actions and spaces, and its test hands each call to
 * FindAllocatingReads while a CFrameCosts watches for messages and GPU objects. The second test
 * draws real frames through Vulkan and compares the cost of the start with that of a steady round.
 */
#include "system/appframes/steadystate.h"
#include "system/openxr/graphics/drawingapplication.h"

using namespace support;
using namespace testing;

namespace {

// Frames that are run before the steady count begins, so that what is made only at first falls
// into the cost of the start.
constexpr int k_nWarmUpFrames = 10;
constexpr int k_nCountedFrames = 30;
constexpr char k_pchTouch[] = "/interaction_profiles/oculus/touch_controller";

/// What the reads write, for each thread that reads.
struct XrReadings_t {
    XrActionStateBoolean boolean = Typed<XrActionStateBoolean>();
    XrActionStateFloat value = Typed<XrActionStateFloat>();
    XrActionStateVector2f vector = Typed<XrActionStateVector2f>();
    XrActionStatePose pose = Typed<XrActionStatePose>();
    XrSpaceLocation location = Typed<XrSpaceLocation>();
    XrViewState viewState = Typed<XrViewState>();
    std::array<XrView, 2> views{Typed<XrView>(), Typed<XrView>()};
    uint32_t unViews = 0;
};
// FindAllocatingReads runs a read on two threads at once, and shared storage would be a data race.
// The checks at the end of the test see only the copy of the test's own thread.
thread_local XrReadings_t t_readings;

/// A headless session with an action of each kind on the left controller, and the spaces that an
/// application locates each frame.
class XrReads : public RunningSystem {
protected:
    // The order matters to OpenXR: actions are created and bindings suggested before the action
    // set is attached, as an attached set can no longer change. The action space needs the hand
    // action, and each action needs m_ulLeft, which is therefore looked up first.
    void SetUp() override {
        RunningSystem::SetUp();
        XR_CHECK(m_app.CreateSession());
        XR_CHECK(m_app.BeginSession());
        m_ulLeft = m_app.Path("/user/hand/left");
        const auto setInfo = Typed<XrActionSetCreateInfo>(
            {.actionSetName = "game", .localizedActionSetName = "Game"});
        XR_CHECK(xrCreateActionSet(m_app.instance, &setInfo, &m_active.actionSet));
        const std::pair<XrAction*, XrActionType> actions[] = {
            {&m_button, XR_ACTION_TYPE_BOOLEAN_INPUT},
            {&m_trigger, XR_ACTION_TYPE_FLOAT_INPUT},
            {&m_stick, XR_ACTION_TYPE_VECTOR2F_INPUT},
            {&m_hand, XR_ACTION_TYPE_POSE_INPUT}};
        for (int nAction = 0; const auto& [pAction, eType] : actions) {
            auto info = Typed<XrActionCreateInfo>(
                {.actionType = eType, .countSubactionPaths = 1, .subactionPaths = &m_ulLeft});
            // The names run from action0 to action3, as OpenXR wants each action's name to be
            // unique within its set.
            const std::string sName = "action" + std::to_string(nAction++);
            // std::string::copy writes no terminator; the zeros that the initialiser left in the
            // array end the name.
            sName.copy(info.actionName, sizeof(info.actionName));
            sName.copy(info.localizedActionName, sizeof(info.localizedActionName));
            XR_CHECK(xrCreateAction(m_active.actionSet, &info, pAction));
        }
        Suggest();
        const auto attach = Typed<XrSessionActionSetsAttachInfo>(
            {.countActionSets = 1, .actionSets = &m_active.actionSet});
        XR_CHECK(xrAttachSessionActionSets(m_app.session, &attach));

        // The identity pose puts the space at the grip pose itself, with no offset.
        const auto spaceInfo = Typed<XrActionSpaceCreateInfo>(
            {.action = m_hand, .subactionPath = m_ulLeft, .poseInActionSpace = m_app.k_identity});
        XR_CHECK(xrCreateActionSpace(m_app.session, &spaceInfo, &m_handSpace));
        m_stage = m_app.CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
        m_local = m_app.CreateSpace(XR_REFERENCE_SPACE_TYPE_LOCAL);
        m_view = m_app.CreateSpace(XR_REFERENCE_SPACE_TYPE_VIEW);
    }

    // Gives each of the four actions one input of the left controller. The info struct only points
    // to the local array, so the call has to be made before this method returns.
    void Suggest() {
        const XrActionSuggestedBinding bindings[] = {
            {m_button, m_app.Path("/user/hand/left/input/x/click")},
            {m_trigger, m_app.Path("/user/hand/left/input/trigger/value")},
            {m_stick, m_app.Path("/user/hand/left/input/thumbstick")},
            {m_hand, m_app.Path("/user/hand/left/input/grip/pose")}};
        const auto info = Typed<XrInteractionProfileSuggestedBinding>(
            {.interactionProfile = m_app.Path(k_pchTouch),
             .countSuggestedBindings = std::size(bindings),
             .suggestedBindings = bindings});
        XR_CHECK(xrSuggestInteractionProfileBindings(m_app.instance, &info));
    }

    // Returns the result unchecked, because XR_SESSION_NOT_FOCUSED is no error in OpenXR yet means
    // that no input arrives. The caller decides whether that will do.
    XrResult Sync() {
        const auto info =
            Typed<XrActionsSyncInfo>({.countActiveActionSets = 1, .activeActionSets = &m_active});
        return xrSyncActions(m_app.session, &info);
    }

    // The subaction path limits the query to the left hand, the one path that the actions were
    // created with.
    XrActionStateGetInfo GetInfo(XrAction action) const {
        return Typed<XrActionStateGetInfo>({.action = action, .subactionPath = m_ulLeft});
    }

    CXrApplication m_app;
    XrPath m_ulLeft = XR_NULL_PATH;
    // SetUp fills in the set alone. The subaction path stays XR_NULL_PATH, which makes a sync
    // cover the whole set.
    XrActiveActionSet m_active{};
    XrAction m_button, m_trigger, m_stick, m_hand;
    XrSpace m_handSpace, m_stage, m_local, m_view;
};

TEST_F(XrReads, LocatingAndSyncingAndReadingActionsAllocateNothing) {
    const XrActionStateGetInfo button = GetInfo(m_button), trigger = GetInfo(m_trigger),
                               stick = GetInfo(m_stick), hand = GetInfo(m_hand);
    const XrSession session = m_app.session;

    // Focus and the controller's pose may come some time after the session begins. Until the pose
    // is active, the reads could return early and the test would measure too little.
    ASSERT_TRUE(WaitFor([&] {
        return Sync() == XR_SUCCESS &&
               xrGetActionStatePose(session, &hand, &t_readings.pose) == XR_SUCCESS &&
               t_readings.pose.isActive;
    }));
    const auto readActions = [&] {
        xrGetActionStateBoolean(session, &button, &t_readings.boolean);
        xrGetActionStateFloat(session, &trigger, &t_readings.value);
        xrGetActionStateVector2f(session, &stick, &t_readings.vector);
        xrGetActionStatePose(session, &hand, &t_readings.pose);
    };
    // The lambdas refer to locals of this test, which outlive them: FindAllocatingReads joins its
    // second thread before it returns. Their results are ignored, so the checks after the run show
    // that data really arrived.
    const Read_t reads[] = {
        {"xrSyncActions", [&] { Sync(); }},
        {"xrSyncActions and a read of each action",
         [&] {
             // Here each read follows a fresh sync, while the entries below read the same synced
             // state again and again.
             Sync();
             readActions();
         }},
        {"xrGetActionStateBoolean",
         [&] { xrGetActionStateBoolean(session, &button, &t_readings.boolean); }},
        {"xrGetActionStateFloat",
         [&] { xrGetActionStateFloat(session, &trigger, &t_readings.value); }},
        {"xrGetActionStateVector2f",
         [&] { xrGetActionStateVector2f(session, &stick, &t_readings.vector); }},
        {"xrGetActionStatePose", [&] { xrGetActionStatePose(session, &hand, &t_readings.pose); }},
        {"xrLocateSpace of a hand",
         [&] { xrLocateSpace(m_handSpace, m_stage, m_app.Now(), &t_readings.location); }},
        {"xrLocateSpace of the head",
         [&] { xrLocateSpace(m_view, m_local, m_app.Now(), &t_readings.location); }},
        {"xrLocateViews",
         [&] {
             const auto info = Typed<XrViewLocateInfo>({.viewConfigurationType = m_app.k_eStereo,
                                                        .displayTime = m_app.Now(),
                                                        .space = m_local});
             xrLocateViews(session, &info, &t_readings.viewState, t_readings.views.size(),
                           &t_readings.unViews, t_readings.views.data());
         }},
    };
    // The constructor takes the baseline, so what the set-up and the wait have sent is left out.
    // The warm-up calls inside FindAllocatingReads do count here, unlike in its count of blocks.
    CFrameCosts costs;
    EXPECT_THAT(FindAllocatingReads(reads), IsEmpty());
    EXPECT_EQ(costs.Take(), CFrameCosts::Costs_t{});
    EXPECT_TRUE(t_readings.pose.isActive);
    // The reads run in the order of the table, so this location is the one of the head, which
    // overwrote that of the hand.
    EXPECT_EQ(t_readings.location.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT,
              XR_SPACE_LOCATION_POSITION_VALID_BIT);
    EXPECT_EQ(t_readings.unViews, 2u);
}

using XrFrames = RunningSystem;

TEST_F(XrFrames, ASteadyFrameSendsNothingAndMakesNoGpuObject) {
    // Made before the application, so that creating its session and graphics objects counts
    // towards the start.
    CFrameCosts costs;
    CDrawingApplication app(CreateVulkan);
    ASSERT_TRUE(WaitFor([&] { return app.RunFrame() == XR_SUCCESS; }));
    for (int nFrame = 0; nFrame < k_nWarmUpFrames; ++nFrame)
        XR_CHECK(app.RunFrame());
    // What the start costs shows that both are counted.
    const CFrameCosts::Costs_t start = costs.Take();
    EXPECT_GT(start.unSentMessages, 0u) << start;
    EXPECT_GT(start.made.ulObjects, 0u) << start;

    // The Take above moved the baseline, so nothing from the start is counted again. Each round is
    // 30 frames.
    const CFrameCosts::Costs_t spent =
        costs.TakeSteadyRound([&] { XR_CHECK(app.RunFrame()); }, k_nCountedFrames);
    EXPECT_EQ(spent, CFrameCosts::Costs_t{}) << spent;
}

} // namespace
