/*
 * Checks what the controls, haptics and poses of the simulated controllers look like through the
 * older calls of the System interface. The fixture becomes a scene application and waits until a
 * touch on the left hand shows up in the controller state. The first test runs without a manifest
 * of its own, the other two load one marked as a legacy binding manifest, and the last then
 * changes over to an action manifest.
 */
#include "system/input/inputapplication.h"

using namespace vr;

namespace {

class LegacyInput : public InputApplication {
protected:
    void SetUp() override {
        InputApplication::SetUp();
        Become(VRApplication_Scene);
        // This touch is a probe: once it appears in the state, input reaches the application. It
        // is not released, so tests cannot expect the left hand's touched buttons to be 0.
        Operate(k_unLeftHand, "a/touch 1");
        ASSERT_TRUE(support::WaitFor([] { return GetState(k_unLeftHand).ulButtonsTouched != 0; }));
        // Clears what the start and the probe have queued, because the first test counts its
        // events exactly.
        DrainEvents(VREvent_None);
    }

    static VRControllerState_t GetState(TrackedDeviceIndex_t unDevice) {
        VRControllerState_t state;
        EXPECT_TRUE(System().GetControllerState(unDevice, &state, sizeof(state)));
        return state;
    }
};

TEST_F(LegacyInput, ControlsBecomeButtonsAxesAndEvents) {
    EXPECT_TRUE(Input().IsUsingLegacyInput());
    // Two reads with no change between them must give the same packet number; after the changes
    // below it must differ.
    const uint32_t unPacket = GetState(k_unRightHand).unPacketNumber;
    EXPECT_EQ(GetState(k_unRightHand).unPacketNumber, unPacket);

    // Operate puts "/input/" before the first component only, so the others carry it themselves.
    // Four controls change, yet exactly one press is expected: the system button must not be
    // reported, and the trigger and thumbstick are not pressed.
    Operate(k_unRightHand,
            "b/click 1 /input/trigger/value 0.5 /input/thumbstick/y -1 /input/system/click 1");
    const std::vector<VREvent_t> presses = DrainEvents(VREvent_ButtonPress);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(std::tuple(presses[0].unDeviceIndex, presses[0].data.button.eButton),
              std::tuple(k_unRightHand, k_EButton_ApplicationMenu));

    const VRControllerState_t state = GetState(k_unRightHand);
    EXPECT_NE(state.unPacketNumber, unPacket);
    EXPECT_EQ(state.ulButtonsPressed, ButtonMask(k_EButton_ApplicationMenu));
    // Half a trigger pull and a deflected thumbstick count as touches of their axes, not as
    // presses.
    EXPECT_EQ(state.ulButtonsTouched,
              state.ulButtonsPressed | ButtonMask(k_EButton_Axis0) | ButtonMask(k_EButton_Axis1));
    EXPECT_EQ(std::tuple(state.axes[0].y, state.axes[1].x), std::tuple(-1.0f, 0.5f));
    EXPECT_EQ(GetState(k_unLeftHand).ulButtonsPressed, 0u);

    Operate(k_unRightHand, "b/click 0");
    EXPECT_EQ(DrainEvents(VREvent_ButtonUnpress).size(), 1u);

    // The pulse length is in microseconds, so 2000 comes out as a duration of 0.002 seconds.
    System().TriggerHapticPulse(k_unRightHand, 0, 2000);
    EXPECT_EQ(WaitForHaptics(k_unRightHand), "duration=0.002 frequency=0 amplitude=0.5");
    EXPECT_EQ(TakeRequestCount(VRMsg_TriggerHapticPulse), 0);
}

TEST_F(LegacyInput, TheGenericBindingServesAControllerThatItWasNotWrittenFor) {
    // The raw strings are cut inside the quotes of "binding_url", so that the path lands between
    // them.
    support::WriteFile(TempPath("legacy.json"),
                       R"({"legacy_binding_manifest": true, "default_bindings": [
                           {"controller_type": "lumetra_controller", "binding_url": ")" +
                           support::RuntimePath("resources/config/legacy_bindings_generic.json") +
                           R"("}]})");
    ASSERT_EQ(Input().SetActionManifestPath(TempPath("legacy.json").c_str()), VRInputError_None);

    // The controller's own binding would press the grip's axis as well.
    Operate(k_unRightHand, "grip/value 1 /input/thumbstick/click 1");
    EXPECT_TRUE(support::WaitFor([] {
        return GetState(k_unRightHand).ulButtonsPressed ==
               (ButtonMask(k_EButton_Grip) | ButtonMask(k_EButton_Axis0));
    }));
    // The grip's value still arrives on its axis, although that axis is not among the pressed
    // buttons.
    EXPECT_EQ(GetState(k_unRightHand).axes[2].x, 1);
}

TEST_F(LegacyInput, AnApplicationsOwnBindingSwapsHandsAndMovesPoses) {
    support::WriteFile(TempPath("legacy.json"), R"({"legacy_binding_manifest": true,
      "default_bindings": [{"controller_type": "lumetra_controller", "binding_url": "own.json"}]})");
    // A click of "a" on the right hand feeds simulated action 1, which clicks the left hand's
    // trackpad at x = 0.5. The left pose is raised by 0.1 along y.
    support::WriteFile(TempPath("own.json"), R"({"controller_type": "lumetra_controller",
      "simulated_actions": [{"type": "fake_trackpad_click", "id": 1, "output": "left", "position_x": 0.5}],
      "bindings": {"/actions/legacy": {
        "sources": [{"path": "/user/hand/right/input/a", "mode": "button", "inputs": {"click": {"output": "/simactions/1"}}}],
        "poses": [{"path": "/user/hand/left/pose/raw", "output": "/actions/legacy/in/left_pose",
                   "parameters": {"offset_position": [0, 0.1, 0]}}]}}})");
    ASSERT_EQ(Input().SetActionManifestPath(TempPath("legacy.json").c_str()), VRInputError_None);

    Operate(k_unRightHand, "a/click 1");
    // The wait also shows that the new binding is in force, which the checks of the axis and the
    // pose rely on.
    ASSERT_TRUE(support::WaitFor(
        [] { return GetState(k_unLeftHand).ulButtonsPressed == ButtonMask(k_EButton_Axis0); }));
    EXPECT_EQ(GetState(k_unLeftHand).axes[0].x, 0.5f);
    // The height is 1.4 plus the offset of 0.1. Once UseManifest has replaced the legacy binding,
    // the plain 1.4 must be back.
    EXPECT_THAT(GetPose(TrackingUniverseStanding, k_unLeftHand), IsAt(-0.2, 1.5, -0.5));

    UseManifest();
    EXPECT_THAT(GetPose(TrackingUniverseStanding, k_unLeftHand), IsAt(-0.2, 1.4, -0.5));
}

} // namespace
