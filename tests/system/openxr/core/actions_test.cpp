/*
 * Drives OpenXR input against a running system: actions are created, bound to the paths of
 * interaction profiles, attached to a session, synced and read back. Simulated devices get their
 * input through DebugRequest, which takes effect on its own time, so tests mostly poll until a
 * sync or a locate shows it. The order of calls matters throughout: bindings are suggested before
 * the action set is attached, and states are read after a sync. The later tests share no session
 * and build an application per instance instead, since extensions are chosen when an instance is
 * created.
 */
#include "support/openxr/xrapplication.h"
#include "support/waitfor.h"

#include <cerrno>

using namespace support;
using namespace testing;

namespace {

constexpr char k_pchSimple[] = "/interaction_profiles/khr/simple_controller";
constexpr char k_pchTouch[] = "/interaction_profiles/oculus/touch_controller";

// Gives each test a begun session and one action set that is not attached yet, so that a test can
// still create actions and suggest bindings. Reads and bindings go through the left hand alone.
class XrActions : public RunningSystem {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        // Binding a thumbstick's dpad_up needs this extension; without it the whole suggestion
        // that holds such a path is refused.
        m_app.emplace(std::vector<const char*>{"XR_EXT_dpad_binding"});
        XR_CHECK(m_app->CreateSession());
        XR_CHECK(m_app->BeginSession());
        const auto info = Typed<XrActionSetCreateInfo>(
            {.actionSetName = "game", .localizedActionSetName = "Game"});
        XR_CHECK(xrCreateActionSet(m_app->instance, &info, &m_set));
        m_ulLeft = m_app->Path("/user/hand/left");
    }

    // Returns the result instead of checking it, so that refusals can be tested. The handle is
    // written only when creation succeeds.
    XrResult TryCreateAction(const std::string& sName, XrActionType eType,
                             const std::vector<XrPath>& paths, XrAction& action) {
        auto info = Typed<XrActionCreateInfo>({.actionType = eType,
                                               .countSubactionPaths = uint32_t(paths.size()),
                                               .subactionPaths = paths.data()});
        // std::string::copy writes no terminator: the name ends at the zeros that the initializer
        // left. In the 64 characters of actionName, 63 letters leave room for one zero, while 64
        // fill the array and leave the name unterminated.
        sName.copy(info.actionName, sizeof(info.actionName));
        ("The " + sName).copy(info.localizedActionName, sizeof(info.localizedActionName));
        return xrCreateAction(m_set, &info, &action);
    }

    // Declares the left hand as the subaction path, which Read needs: a state can be asked for
    // only by a path that the action was created with.
    XrAction CreateAction(const std::string& sName, XrActionType eType) {
        XrAction action;
        XR_CHECK(TryCreateAction(sName, eType, {m_ulLeft}, action));
        return action;
    }

    /// The paths are below the left hand.
    XrResult Suggest(const char* pchProfile,
                     const std::vector<std::pair<XrAction, const char*>>& bindings) {
        // Has to live until the call below returns, as the info structure merely points into it.
        std::vector<XrActionSuggestedBinding> suggested;
        for (const auto& [action, pchPath] : bindings)
            suggested.push_back({action, m_app->Path(std::string("/user/hand/left") + pchPath)});
        // A later suggestion for the same profile replaces the earlier one, so a test passes all
        // its bindings for a profile in one call.
        const auto info = Typed<XrInteractionProfileSuggestedBinding>(
            {.interactionProfile = m_app->Path(pchProfile),
             .countSuggestedBindings = uint32_t(suggested.size()),
             .suggestedBindings = suggested.data()});
        return xrSuggestInteractionProfileBindings(m_app->instance, &info);
    }

    // Works once for a session, and closes the door on further suggestions.
    XrResult Attach() {
        const auto info =
            Typed<XrSessionActionSetsAttachInfo>({.countActionSets = 1, .actionSets = &m_set});
        return xrAttachSessionActionSets(m_app->session, &info);
    }

    XrResult Sync() { return SyncActionSet(m_app->session, m_set); }

    // State follows from the function passed: xrGetActionStateFloat makes it XrActionStateFloat.
    // What is read is the state as of the last sync, however the device has moved since.
    template <class State>
    State Read(XrResult (*read)(XrSession, const XrActionStateGetInfo*, State*), XrAction action) {
        return ReadActionState(read, m_app->session, action, m_ulLeft);
    }

    // Syncs before each look at the condition, since states would otherwise stand still. While the
    // session is without focus, Sync gives another code than XR_SUCCESS and the condition is not
    // evaluated.
    template <class Condition>
    bool SyncUntil(Condition condition) {
        return WaitFor([&] { return Sync() == XR_SUCCESS && condition(); });
    }

    std::optional<CXrApplication> m_app;
    XrActionSet m_set;
    // Path handles belong to the instance that made them, so this one is of use with m_app alone.
    XrPath m_ulLeft;
};

TEST_F(XrActions, NamesPathsAndOrderAreChecked) {
    // Comes before the table, whose fourth case needs the name to be taken already.
    const XrAction jump = CreateAction("jump", XR_ACTION_TYPE_BOOLEAN_INPUT);
    const std::tuple<std::string, std::vector<XrPath>, XrResult> cases[] = {
        {"", {}, XR_ERROR_NAME_INVALID},
        {std::string(64, 'a'), {}, XR_ERROR_NAME_INVALID},
        {"Jump", {}, XR_ERROR_PATH_FORMAT_INVALID},
        {"jump", {}, XR_ERROR_NAME_DUPLICATED},
        {"twice", {m_ulLeft, m_ulLeft}, XR_ERROR_PATH_UNSUPPORTED},
        {"foot", {m_app->Path("/user/foot/left")}, XR_ERROR_PATH_UNSUPPORTED},
        {std::string(63, 'a'), {m_app->Path("/user")}, XR_SUCCESS},
    };
    // Set by the last case, the one that succeeds; the destroy calls after the loop rely on that.
    XrAction action;
    for (const auto& [sName, paths, eExpected] : cases)
        EXPECT_EQ(TryCreateAction(sName, XR_ACTION_TYPE_FLOAT_INPUT, paths, action), eExpected)
            << sName;
    XR_CHECK(xrDestroyAction(action));
    // The first destroy ended the handle's life, so the second has to be told that it is invalid.
    EXPECT_EQ(xrDestroyAction(action), XR_ERROR_HANDLE_INVALID);

    EXPECT_EQ(Suggest(k_pchSimple, {{jump, "/input/trigger"}}), XR_ERROR_PATH_UNSUPPORTED);
    EXPECT_EQ(Suggest("/interaction_profiles/khr/no_such_controller", {{jump, "/input/select"}}),
              XR_ERROR_PATH_UNSUPPORTED);
    EXPECT_EQ(Suggest("/interaction_profiles/khr/generic_controller", {{jump, "/input/primary"}}),
              XR_ERROR_PATH_UNSUPPORTED);
    // An unknown profile under a vendor's name is accepted, whereas the unknown one under khr
    // above is refused.
    EXPECT_EQ(Suggest("/interaction_profiles/madeup/wand", {{jump, "/input/select"}}), XR_SUCCESS);

    EXPECT_EQ(Sync(), XR_ERROR_ACTIONSET_NOT_ATTACHED);
    XR_CHECK(Attach());
    EXPECT_EQ(Attach(), XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
    // The path is a valid one for this profile, so the refusal comes from the attachment and not
    // from the binding.
    EXPECT_EQ(Suggest(k_pchSimple, {{jump, "/input/select"}}),
              XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
    EXPECT_EQ(Sync(), XR_SUCCESS);
    // The one accepted binding of jump is for the made-up wand, which no device here is, so the
    // action exists but is inactive.
    EXPECT_FALSE(Read(xrGetActionStateBoolean, jump).isActive);
    // Asking for a boolean action's state as a float is a type mismatch, which the helper turns
    // into an exception.
    EXPECT_THROW(Read(xrGetActionStateFloat, jump), std::runtime_error);
}

TEST_F(XrActions, ValuesHoldFromSyncToSyncAndGoWithTheFocus) {
    const XrAction fire = CreateAction("fire", XR_ACTION_TYPE_FLOAT_INPUT),
                   grab = CreateAction("grab", XR_ACTION_TYPE_FLOAT_INPUT),
                   walk = CreateAction("walk", XR_ACTION_TYPE_VECTOR2F_INPUT),
                   jump = CreateAction("jump", XR_ACTION_TYPE_BOOLEAN_INPUT),
                   up = CreateAction("up", XR_ACTION_TYPE_BOOLEAN_INPUT);
    XR_CHECK(Suggest(k_pchTouch, {{fire, "/input/trigger/value"},
                                  {grab, "/input/squeeze"},
                                  {walk, "/input/thumbstick"},
                                  {jump, "/input/x"},
                                  {up, "/input/thumbstick/dpad_up"}}));
    XR_CHECK(Attach());
    ASSERT_TRUE(SyncUntil([&] { return Read(xrGetActionStateFloat, fire).isActive; }));

    // These are the device's own input names, not the profile's: its grip feeds the squeeze
    // binding, and its a button the x binding of the left hand.
    ASSERT_EQ(DebugRequest(1, "input /input/trigger/value 0.75 /input/grip/value 0.5 "
                              "/input/thumbstick/y 1 /input/a/click 1"),
              "ok");
    // The click stands last in the request, so once jump reads true the other values are expected
    // to have arrived too.
    ASSERT_TRUE(SyncUntil([&] { return Read(xrGetActionStateBoolean, jump).currentState; }));
    // No sync may follow before the reads: the trigger is released on the device, yet fire must
    // still read the 0.75 of the last sync.
    ASSERT_EQ(DebugRequest(1, "input /input/trigger/value 0"), "ok");
    EXPECT_EQ(Read(xrGetActionStateFloat, fire).currentState, 0.75f);
    EXPECT_EQ(Read(xrGetActionStateFloat, grab).currentState, 0.5f);
    // Only y was pushed, so x stays 0; the same push past the stick's centre is what makes up read
    // true.
    EXPECT_THAT(Read(xrGetActionStateVector2f, walk).currentState, FieldsAre(0, 1));
    EXPECT_TRUE(Read(xrGetActionStateBoolean, up).currentState);
    EXPECT_THAT(Read(xrGetActionStateBoolean, jump).lastChangeTime,
                AllOf(Gt(m_app->Now() - k_patience.count()), Le(m_app->Now())));

    // The button is still held down, so that jump turns inactive below is due to the lost focus
    // alone.
    XR_CHECK(xrRequestExitSession(m_app->session));
    EXPECT_EQ(Sync(), XR_SESSION_NOT_FOCUSED);
    EXPECT_FALSE(Read(xrGetActionStateBoolean, jump).isActive);
}

TEST_F(XrActions, TheSimpleControllerAloneGivesAButtonAPoseAndHaptics) {
    const XrAction select = CreateAction("select", XR_ACTION_TYPE_BOOLEAN_INPUT),
                   hand = CreateAction("hand", XR_ACTION_TYPE_POSE_INPUT),
                   buzz = CreateAction("buzz", XR_ACTION_TYPE_VIBRATION_OUTPUT);
    XR_CHECK(Suggest(
        k_pchSimple,
        {{select, "/input/select/click"}, {hand, "/input/grip/pose"}, {buzz, "/output/haptic"}}));
    XR_CHECK(Attach());
    // An active pose tells that the bindings are in effect, which the profile query after it
    // depends on.
    ASSERT_TRUE(SyncUntil([&] { return Read(xrGetActionStatePose, hand).isActive; }));
    auto profile = Typed<XrInteractionProfileState>();
    XR_CHECK(xrGetCurrentInteractionProfile(m_app->session, m_ulLeft, &profile));
    EXPECT_EQ(profile.interactionProfile, m_app->Path(k_pchSimple));
    EXPECT_THAT(m_app->TakeEvents<XrEventDataInteractionProfileChanged>(), Not(IsEmpty()));

    // The device has no select of its own in this request: its trigger click is what has to arrive
    // as select.
    ASSERT_EQ(DebugRequest(1, "input /input/trigger/click 1"), "ok");
    EXPECT_TRUE(SyncUntil([&] { return Read(xrGetActionStateBoolean, select).currentState; }));

    const auto spaceInfo = Typed<XrActionSpaceCreateInfo>(
        {.action = hand, .subactionPath = m_ulLeft, .poseInActionSpace = m_app->k_identity});
    XrSpace space;
    XR_CHECK(xrCreateActionSpace(m_app->session, &spaceInfo, &space));
    auto location = Typed<XrSpaceLocation>();
    XR_CHECK(xrLocateSpace(space, m_app->CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE), m_app->Now(),
                           &location));
    // The four low bits: orientation valid, position valid, and both of them tracked.
    EXPECT_EQ(location.locationFlags, 0xFu);
    EXPECT_THAT(location.pose.position,
                FieldsAre(FloatNear(-0.2f, 0.1f), FloatNear(1.4f, 0.1f), FloatNear(-0.5f, 0.15f)));

    const auto info = Typed<XrHapticActionInfo>({.action = buzz, .subactionPath = m_ulLeft});
    // The minimum duration and the frequency, left at 0 for unspecified, are for the runtime to
    // choose: 0.25 and 200 are expected below. The amplitude is deliberately beyond the standard's
    // range of 0 to 1.
    const auto vibration =
        Typed<XrHapticVibration>({.duration = XR_MIN_HAPTIC_DURATION, .amplitude = 1.7f});
    XR_CHECK(xrApplyHapticFeedback(m_app->session, &info,
                                   reinterpret_cast<const XrHapticBaseHeader*>(&vibration)));
    EXPECT_TRUE(WaitFor([&] {
        return Value(DebugRequest(1, "haptics"),
                     HasSubstr("duration=0.25 frequency=200 amplitude=1"));
    }));
}

using XrInteractionProfiles = RunningSystem;

/// Suggests one binding of a boolean action for an instance with those extensions.
XrResult SuggestOne(std::vector<const char*> extensions, const char* pchProfile,
                    const char* pchBinding) {
    // Lives for this call alone, so nothing carries over between calls. No session is needed, as
    // suggestions are made to the instance.
    CXrApplication app(std::move(extensions));
    const auto setInfo =
        Typed<XrActionSetCreateInfo>({.actionSetName = "game", .localizedActionSetName = "Game"});
    XrActionSet set;
    XR_CHECK(xrCreateActionSet(app.instance, &setInfo, &set));
    // The set's and the action's names make up /actions/game/in/fire, which the dpad test looks
    // for in the log.
    const auto actionInfo = Typed<XrActionCreateInfo>({.actionName = "fire",
                                                       .actionType = XR_ACTION_TYPE_BOOLEAN_INPUT,
                                                       .localizedActionName = "Fire"});
    XrActionSuggestedBinding binding{.binding = app.Path(pchBinding)};
    XR_CHECK(xrCreateAction(set, &actionInfo, &binding.action));
    const auto info =
        Typed<XrInteractionProfileSuggestedBinding>({.interactionProfile = app.Path(pchProfile),
                                                     .countSuggestedBindings = 1,
                                                     .suggestedBindings = &binding});
    return xrSuggestInteractionProfileBindings(app.instance, &info);
}

TEST_F(XrInteractionProfiles, EachInstanceHasThoseOfItsOwnExtensions) {
    const auto suggest = [](std::vector<const char*> extensions) {
        return SuggestOne(std::move(extensions),
                          "/interaction_profiles/hp/mixed_reality_controller",
                          "/user/hand/right/input/a/click");
    };
    const char* pchExtension = XR_EXT_HP_MIXED_REALITY_CONTROLLER_EXTENSION_NAME;
    EXPECT_EQ(suggest({}), XR_ERROR_PATH_UNSUPPORTED);
    EXPECT_EQ(suggest({pchExtension}), XR_SUCCESS);
    // Repeated after the success, to show that an extension enabled by one instance does not stay
    // on for the next.
    EXPECT_EQ(suggest({}), XR_ERROR_PATH_UNSUPPORTED);
}

TEST_F(XrInteractionProfiles, ADirectionOfAStickNeedsTheDpadExtension) {
    constexpr char k_pchUp[] = "/user/hand/left/input/thumbstick/dpad_up";
    EXPECT_EQ(SuggestOne({}, k_pchTouch, k_pchUp), XR_ERROR_PATH_UNSUPPORTED);
    // The runtime logs to a file named after the application.
    EXPECT_TRUE(WaitForLog(std::string("xrclient_") + program_invocation_short_name + ".txt",
                           std::string("XR_EXT_dpad_binding extension must be enabled to use dpad "
                                       "binding [") +
                               k_pchUp + "] for action [/actions/game/in/fire]"));
    EXPECT_EQ(SuggestOne({"XR_EXT_dpad_binding"}, k_pchTouch, k_pchUp), XR_SUCCESS);
    // A gamepad's own dpad is an ordinary button.
    EXPECT_EQ(SuggestOne({}, "/interaction_profiles/microsoft/xbox_controller",
                         "/user/gamepad/input/dpad_up/click"),
              XR_SUCCESS);
}

TEST_F(XrInteractionProfiles, AGazeActionLooksWhereTheEyesDo) {
    CXrApplication app({XR_EXT_EYE_GAZE_INTERACTION_EXTENSION_NAME});
    auto gazeProperties = Typed<XrSystemEyeGazeInteractionPropertiesEXT>();
    // The runtime fills gazeProperties by following the next pointer, in the same call.
    auto properties = Typed<XrSystemProperties>({.next = &gazeProperties});
    XR_CHECK(xrGetSystemProperties(app.instance, app.system, &properties));
    EXPECT_TRUE(gazeProperties.supportsEyeGazeInteraction);
    XR_CHECK(app.CreateSession());
    XR_CHECK(app.BeginSession());

    const auto [active, action] =
        app.AttachSingleAction(XR_ACTION_TYPE_POSE_INPUT, "/user/eyes_ext/input/gaze_ext/pose",
                               "/interaction_profiles/ext/eye_gaze_interaction");
    const auto spaceInfo =
        Typed<XrActionSpaceCreateInfo>({.action = action, .poseInActionSpace = app.k_identity});
    XrSpace gaze;
    XR_CHECK(xrCreateActionSpace(app.session, &spaceInfo, &gaze));
    const XrSpace stage = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE);

    // Where the gaze space's forward axis points, when it is located.
    auto sampleTime = Typed<XrEyeGazeSampleTimeEXT>();
    // Every locate through this structure also rewrites sampleTime, so both have to outlive the
    // lambda that uses them.
    auto location = Typed<XrSpaceLocation>({.next = &sampleTime});
    const auto lookingAt = [&]() -> std::optional<XrVector3f> {
        const XrActionsSyncInfo sync =
            Typed<XrActionsSyncInfo>({.countActiveActionSets = 1, .activeActionSets = &active});
        XR_CHECK(xrSyncActions(app.session, &sync));
        XR_CHECK(xrLocateSpace(gaze, stage, app.Now(), &location));
        if (!(location.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT))
            return std::nullopt;
        const XrQuaternionf& q = location.pose.orientation;
        // The forward axis (0, 0, -1) turned by q, which is the rotation matrix's third column
        // negated. Identity gives (0, 0, -1); 45 degrees to the right, with y = -0.383 and w =
        // 0.924, gives (0.707, 0, -0.707).
        return XrVector3f{-2 * (q.x * q.z + q.w * q.y), -2 * (q.y * q.z - q.w * q.x),
                          -(1 - 2 * (q.x * q.x + q.y * q.y))};
    };
    const auto isNear = [](std::optional<XrVector3f> seen, float x, float y, float z) {
        // An unlocated gaze is near nothing, so polling goes on until there is one.
        return seen && std::abs(seen->x - x) < 1e-3f && std::abs(seen->y - y) < 1e-3f &&
               std::abs(seen->z - z) < 1e-3f;
    };
    // With no gaze requested yet, the eyes look straight ahead.
    EXPECT_TRUE(WaitFor([&] { return isNear(lookingAt(), 0, 0, -1); }));
    EXPECT_GT(sampleTime.time, 0);

    // The direction has length √2, while the rotated axis has length 1, hence the components of √½
    // expected below.
    ASSERT_EQ(DebugRequest(0, "gaze 1 0 -1"), "ok");
    EXPECT_TRUE(
        WaitFor([&] { return isNear(lookingAt(), float(M_SQRT1_2), 0, -float(M_SQRT1_2)); }));
    ASSERT_EQ(DebugRequest(0, "gaze off"), "ok");
    // Switched off, the gaze has to lose its valid orientation rather than keep its last
    // direction.
    EXPECT_TRUE(WaitFor([&] { return !lookingAt(); }));
}

} // namespace
