/*
 * Works the controls of simulated controllers and checks what an application gets back as actions,
 * events, origins and mail. A test loads a manifest, sets a control with Operate and calls Update,
 * after which Digital reports the action. Where a change may take several updates to show, WaitFor
 * repeats the Update together with the check. Tests that act as a scene application call Become
 * before they load the manifest.
 */
#include "system/input/inputapplication.h"
#include "tandril/mailbox.h"
#include "tandril/propertyaccessor.h"
#include "vrcore/json.h"

using namespace vr;
using support::WaitFor;

namespace {

class Actions : public InputApplication {
protected:
    // Turns the path handles that events carry into strings, and lets a test write strings of its
    // own.
    static CPathAccessor Paths() { return CPathAccessor(&Get<IVRPaths>(IVRPaths_Version)); }
};

TEST_F(Actions, APressIsAnActionAtTheVeryNextUpdate) {
    Become(VRApplication_Scene);
    // Empties the queue, so that the waits below see only the events of this load.
    DrainEvents(VREvent_None);
    ASSERT_EQ(Input().SetActionManifestPath(WriteManifest().c_str()), VRInputError_None);
    ASSERT_TRUE(WaitForEvent(VREvent_Input_ActionManifestReloaded));
    for (int nControllerTypes = 0; nControllerTypes < 2; ++nControllerTypes)
        ASSERT_TRUE(WaitForEvent(VREvent_Input_BindingLoadSuccessful));
    EXPECT_FALSE(Input().IsUsingLegacyInput());
    UseManifest();

    // The result is dropped: the call is made to reset the count, so that the check after the loop
    // covers the loop alone.
    TakeRequestCount(VRMsg_Input_GetActionBindings);
    for (const bool bDown : {true, false, true}) {
        Operate(k_unRightHand, bDown ? "a/click 1" : "a/click 0");
        // Nothing is operated between the two updates, so the first reports the change and the
        // second the same state without one. There is no WaitFor here, because a single update has
        // to be enough.
        for (const bool bChanged : {true, false}) {
            ASSERT_EQ(Update(), VRInputError_None);
            const DigitalActionData_t fire = Digital("in/fire");
            EXPECT_EQ(std::tuple(fire.bState, fire.bChanged, fire.ulActiveOrigin),
                      std::tuple(bDown, bChanged, Handle("/user/hand/right/input/a")));
            // The time is relative to now, so a change in the past is negative.
            EXPECT_LT(fire.flUpdateTime, 0);
        }
    }
    EXPECT_EQ(TakeRequestCount(VRMsg_Input_GetActionBindings), 0);

    // The loop left the button pressed, so it is the flag that makes the action inactive.
    Internal().AddOrRemoveSystemBehaviorFlag(SystemBehaviorFlag_LaserMouse, true);
    Update();
    EXPECT_FALSE(Digital("in/fire").bActive);
}

TEST_F(Actions, MisuseGetsItsOwnError) {
    DigitalActionData_t data;
    // Returns the error, which Digital doesn't, and lets a case give a wrong size for the data.
    const auto Read = [&](const char* pchAction, uint32_t unSize = sizeof(data)) {
        return Input().GetDigitalActionData(Handle(pchAction), &data, unSize, 0);
    };
    EXPECT_EQ(Input().SetActionManifestPath("actions.json"), VRInputError_InvalidParam);
    // Refused because the test is not yet a scene application; as one, the same call succeeds in
    // the test for left-handed users.
    EXPECT_EQ(Input().SetDominantHand(TrackedControllerRole_LeftHand),
              VRInputError_PermissionDenied);
    Become(VRApplication_Scene);
    UseManifest();

    EXPECT_EQ(Read("in/pull"), VRInputError_WrongType);
    EXPECT_EQ(Read("in/nothing"), VRInputError_InvalidHandle);
    EXPECT_EQ(Read("in/fire", 8), VRInputError_InvalidParam);
    // Unlike in/nothing, this action exists but has no binding, so it is inactive and not an
    // error.
    EXPECT_FALSE(Digital("in/unbound").bActive);
    // The scene may not use this priority, though the background application in ClaimButtons does.
    EXPECT_EQ(Update(k_nFirstGlobalActionSetPriority), VRInputError_InvalidPriority);
    EXPECT_EQ(Input().TriggerHapticVibrationAction(Handle("in/fire"), 0, 1, 1, 1, 0),
              VRInputError_WrongType);

    // Two records of 24 bytes, each a set's handle followed by zeros. The main set is in the
    // second, so in/fire becomes active only if the records are stepped through by the size given
    // and not by the size of the full struct. A size of 16 is refused.
    const uint64_t shortSets[2][3] = {{Handle("/actions/other")}, {Handle("/actions/main")}};
    const auto* pShortSets = reinterpret_cast<const ActiveActionSet_t*>(shortSets);
    EXPECT_EQ(Input().UpdateActionState(pShortSets, 16, 2), VRInputError_InvalidParam);
    EXPECT_EQ(Input().UpdateActionState(pShortSets, sizeof(shortSets[0]), 2), VRInputError_None);
    EXPECT_TRUE(Digital("in/fire").bActive);

    InputInternal().ResetApplicationInput();
    EXPECT_EQ(Input().UpdateActionState(nullptr, sizeof(ActiveActionSet_t), 0),
              VRInputError_NoData);
}

TEST_F(Actions, AVibrationReachesTheDriverOfItsDevice) {
    UseManifest();
    ASSERT_EQ(Input().TriggerHapticVibrationAction(Handle("out/buzz"), 0, 0.25f, 160, 0.5f,
                                                   Handle("/user/hand/left")),
              VRInputError_None);
    // The device named in the call decides who vibrates. In the next call none is named and the
    // right hand gets it, with the amplitude of 7 held at 1.
    EXPECT_EQ(WaitForHaptics(k_unLeftHand), "duration=0.25 frequency=160 amplitude=0.5");
    Input().TriggerHapticVibrationAction(Handle("out/buzz"), 0, 1, 80, 7, 0);
    EXPECT_EQ(WaitForHaptics(k_unRightHand), "duration=1 frequency=80 amplitude=1");
}

TEST_F(Actions, ACorruptManifestLeavesTheOldOneInForce) {
    UseManifest();
    // Overwrites the file that is in force with JSON that breaks off, so the press below can work
    // only from what was loaded earlier.
    support::WriteFile(TempPath("actions.json"), R"({"actions": [)");
    Input().SetActionManifestPath(TempPath("actions.json").c_str());
    const auto failure = WaitForEvent(VREvent_Input_ActionManifestLoadFailed);
    ASSERT_TRUE(failure);
    // The event carries the error as a path handle, whose text is in the root container.
    EXPECT_EQ(Paths().GetString(k_ulRootPathContainer, failure->data.manifestLoad.ulErrorPath),
              "#ActionManifestError_JSONParseError");

    Operate(k_unRightHand, "a/click 1");
    EXPECT_TRUE(WaitFor([] { return Update() == VRInputError_None && Digital("in/fire").bState; }));
}

TEST_F(Actions, ALeftHandedUserGetsTheBindingsMirrored) {
    Become(VRApplication_Scene);
    UseManifest();
    // in/fire is bound to the right hand's button, so a press on the left reaches it only once the
    // bindings are mirrored.
    Operate(k_unLeftHand, "a/click 1");
    ASSERT_EQ(Input().SetDominantHand(TrackedControllerRole_LeftHand), VRInputError_None);
    Update();
    EXPECT_TRUE(Digital("in/fire").bState);
}

TEST_F(Actions, AControllerThatComesLaterIsBound) {
    ASSERT_EQ(DebugRequest(k_unRightHand, "disconnect"), "ok");
    // The controller has to be gone before the manifest is set, or it would be bound at once and
    // the test would show nothing.
    ASSERT_TRUE(WaitFor([] { return !System().IsTrackedDeviceConnected(k_unRightHand); }));
    ASSERT_EQ(Input().SetActionManifestPath(WriteManifest().c_str()), VRInputError_None);
    Update();

    ASSERT_EQ(DebugRequest(k_unRightHand, "connect"), "ok");
    Operate(k_unRightHand, "a/click 1");
    EXPECT_TRUE(WaitFor([] { return Update() == VRInputError_None && Digital("in/fire").bState; }));
}

TEST_F(Actions, ALongPressShowsItsProgress) {
    UseManifest();
    Operate(k_unRightHand, "b/click 1");
    ASSERT_TRUE(WaitFor([] { return Update() == VRInputError_None && Digital("in/quit").bState; }));
    // Drained only after the action has fired, so the last event is the one that completes the
    // press.
    const std::vector<VREvent_t> events = DrainEvents(VREvent_Input_ProgressUpdate);
    ASSERT_FALSE(events.empty());
    const InputProgressEventData_t& last = events.back().data.inputProgress;
    EXPECT_EQ(last.flProgress, 1);
    EXPECT_EQ(last.ulActionPath, Handle("in/quit"));
    // The icon's name is in the application's own container, not in the root one.
    EXPECT_EQ(Paths().GetString(last.ulAppContainer, last.ulIconPath), "door");
}

TEST_F(Actions, OriginsHaveNamesDevicesAndModelParts) {
    UseManifest();
    std::array<VRInputValueHandle_t, 2> origins;
    // This action has more than one origin, so a single slot is too few.
    EXPECT_EQ(Input().GetActionOrigins(0, Handle("in/hand"), origins.data(), 1),
              VRInputError_BufferTooSmall);
    ASSERT_EQ(Input().GetActionOrigins(0, Handle("in/pull"), origins.data(), 2), VRInputError_None);
    // The array was not initialised, so the 0 shows that the call clears the slots it has no
    // origin for.
    EXPECT_THAT(origins, testing::ElementsAre(Handle("/user/hand/right/input/trigger"), 0));

    char rchText[64];
    // All bits set asks for every part of the name: the hand, the controller and the input.
    ASSERT_EQ(Input().GetOriginLocalizedName(origins[0], rchText, sizeof(rchText), ~0u),
              VRInputError_None);
    EXPECT_STREQ(rchText, "Right Hand Lumetra Controller Trigger");
    // An action's handle is valid in itself but is no origin.
    EXPECT_EQ(Input().GetOriginLocalizedName(Handle("in/pull"), rchText, sizeof(rchText), ~0u),
              VRInputError_InvalidHandle);
    Input().GetBindingVariant(origins[0], rchText, sizeof(rchText));
    EXPECT_STREQ(rchText, "classic");

    OriginTrackedDeviceInfo_t info;
    ASSERT_EQ(Input().GetOriginTrackedDeviceInfo(origins[0], &info, sizeof(info)),
              VRInputError_None);
    EXPECT_EQ(std::tuple(info.unDevice, info.ulDevicePath),
              std::tuple(k_unRightHand, Handle("/user/hand/right")));
    EXPECT_STREQ(info.rchRenderModelComponent, "trigger");

    // The trigger of the model follows the real one to where its binding shows it.
    ActionBindingInfo_t binding;
    uint32_t unCount;
    ASSERT_EQ(
        Input().GetActionBindingInfo(Handle("in/pull"), &binding, sizeof(binding), 1, &unCount),
        VRInputError_None);
    constexpr char k_pchModel[] = "lumetra_controller_right";
    ComponentState_t shown, live;
    ASSERT_EQ(Input().GetComponentStateForBinding(k_pchModel, "trigger", &binding, sizeof(binding),
                                                  1, &shown),
              VRInputError_None);
    // The pass without a pull matters too: it shows that the resting trigger is elsewhere, so the
    // match when pulled means something.
    for (const bool bPulled : {false, true}) {
        Operate(k_unRightHand, bPulled ? "trigger/value 1" : "trigger/value 0");
        ASSERT_TRUE(VRRenderModels()->GetComponentStateForDevicePath(
            k_pchModel, "trigger", info.ulDevicePath, nullptr, &live));
        EXPECT_EQ(
            Matrix34_IsNear(live.xfComponentModelToDevice, shown.xfComponentModelToDevice, 1e-3f),
            bPulled);
    }
}

TEST_F(Actions, CalloutsAreRequestedByMail) {
    UseManifest();
    auto& mailboxes = Get<IVRMailbox>(IVRMailbox_Version);
    MailboxHandle_t ulMailbox;
    char rchText[1024];
    // The test takes the receiver's place, so the mailbox has to exist before anything is
    // requested. Mailbox calls return 0 on success, hence the negations.
    ASSERT_FALSE(
        mailboxes.RegisterMailbox("binding_callouts/main", &ulMailbox, rchText, sizeof(rchText)));
    // If no mail comes in time the message stays null and the comparisons on it fail.
    const auto Receive = [&] {
        uint32_t unSize;
        Json::Value message;
        if (WaitFor([&] {
                return !mailboxes.GetNextMessage(ulMailbox, rchText, sizeof(rchText), &unSize);
            }))
            Json_ParseString(rchText, message);
        return message;
    };

    EXPECT_EQ(Input().RequestBindingCallouts(Handle("/actions/main"), Handle("in/nothing")),
              VRInputError_InvalidHandle);
    Input().RequestBindingCallouts(Handle("/actions/main"), Handle("in/fire"));
    // The refused request sent no mail: the first message to arrive is already the one for
    // in/fire.
    const Json::Value request = Receive();
    EXPECT_EQ(request["action"], "/actions/main/in/fire");
    EXPECT_EQ(request["app_key"], OwnKey());
    // Two zero handles withdraw the request.
    Input().RequestBindingCallouts(0, 0);
    EXPECT_EQ(Receive()["type"], "cancel_binding_callouts");
}

// Runs as a second application that claims the actions at a global priority until it sees in/fire
// pressed. It exits with 0 then, with 2 if the press doesn't come in time, and with 1 if it can't
// start or load the manifest.
CHILD_PROCESS(ClaimButtons) {
    ActiveActionSet_t set{.nPriority = k_nFirstGlobalActionSetPriority};
    DigitalActionData_t fire{};
    VRActionHandle_t ulFire;
    if (VR_Init(VRApplication_Background) ||
        VRInput()->SetActionManifestPath(arguments.at(0).c_str()))
        return 1;
    VRInput()->GetActionSetHandle("/actions/main", &set.ulActionSet);
    VRInput()->GetActionHandle("/actions/main/in/fire", &ulFire);
    const bool bPressed = WaitFor([&] {
        VRInput()->UpdateActionState(&set, sizeof(set), 1);
        VRInput()->GetDigitalActionData(ulFire, &fire, sizeof(fire), 0);
        return fire.bState;
    });
    return bPressed ? 0 : 2;
}

TEST_F(Actions, AGlobalPriorityTakesButtonsFromTheSceneUntilItsOwnerEnds) {
    Become(VRApplication_Scene);
    UseManifest();
    auto owner = support::StartChild("ClaimButtons", {TempPath("actions.json")});
    // The scene losing the action shows that the child's claim is in force. Pressing earlier could
    // give the button to the scene.
    ASSERT_TRUE(
        WaitFor([] { return Update() == VRInputError_None && !Digital("in/fire").bActive; }));

    Operate(k_unRightHand, "a/click 1");
    EXPECT_EQ(owner.Wait(), 0);
    // The button is still down, so the scene gets it back without a new press once the child has
    // ended.
    EXPECT_TRUE(WaitFor([] { return Update() == VRInputError_None && Digital("in/fire").bState; }));
}

TEST_F(Actions, AControllerAppearsAsTheTypeThatItsBindingSimulates) {
    const auto Read = [](ETrackedDeviceProperty eProperty) {
        char rchText[64];
        System().GetStringTrackedDeviceProperty(k_unRightHand, eProperty, rchText, sizeof(rchText),
                                                nullptr);
        return std::string(rchText);
    };
    // Gives the simulated type a render model for the right hand. It is set before the manifest
    // whose binding asks for the simulation.
    Paths().SetString(
        k_ulRootPathContainer, "/controller_type/puck/input_profile",
        R"({"simulation_settings": {"render_model": {"/user/hand/right": "lumetra_tracker"}}})");

    Become(VRApplication_Scene);
    UseManifest(R"({"simulated_controller_type": "puck", "simulate_rendermodel": "full"})");
    EXPECT_EQ(Read(Prop_ControllerType_String), "puck");
    EXPECT_EQ(Read(Prop_RenderModelName_String), "lumetra_tracker");

    // Becoming an application anew ends the simulation, so the controller shows its real type
    // before the second variant is tried.
    Become(VRApplication_Scene);
    EXPECT_EQ(Read(Prop_ControllerType_String), "lumetra_controller");
    UseManifest(R"({"simulated_controller_type": "puck", "simulate_rendermodel": true})");
    // With true in place of "full" the check is only that the model shown has no trigger part, not
    // which model it is.
    EXPECT_FALSE(
        VRRenderModels()->ModelHasComponent(Read(Prop_RenderModelName_String).c_str(), "trigger"));
}

} // namespace
