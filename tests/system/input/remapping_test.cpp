/*
 * Checks that bindings written for other controller types work on the simulated controller. Each
 * case fills in the two templates, loads them and waits for the binding, then tries the haptics, a
 * button and the pose in turn.
 */
#include "system/input/inputapplication.h"
#include "vrcore/strings.h"

using namespace vr;
using support::WaitFor;

namespace {

// The placeholders take the controller type, source, mode, input and pose, in the order in which
// the test passes them.
constexpr char k_pchBinding[] = R"({
  "controller_type": "%s", "bindings": {"/actions/main": {
    "sources": [{"path": "/user/hand/right/input/%s", "mode": "%s",
                 "inputs": {"%s": {"output": "/actions/main/in/fire"}}}],
    "poses": [{"path": "/user/hand/right/pose/%s", "output": "/actions/main/in/hand"}],
    "haptics": [{"path": "/user/hand/right/output/haptic", "output": "/actions/main/out/buzz"}]}}})";

constexpr char k_pchManifest[] = R"({
  "default_bindings": [{"controller_type": "%s", "binding_url": "other.json"}],
  "action_sets": [{"name": "/actions/main"}],
  "actions": [{"name": "/actions/main/in/fire", "type": "boolean"},
              {"name": "/actions/main/in/hand", "type": "pose"},
              {"name": "/actions/main/out/buzz", "type": "vibration"}]})";

// The source, mode, input and pose are in the terms of the controller named by the type, while the
// operation is in those of the simulated one.
struct Case_t {
    const char* pchType;
    const char* pchSource;
    const char* pchMode;
    const char* pchInput;
    const char* pchPose;
    const char* pchOperation; ///< On the simulated controller.
};

class Remapping : public InputApplication, public testing::WithParamInterface<Case_t> {};

TEST_P(Remapping, ABindingForAnotherControllerDrivesTheActions) {
    // The names bind by position, so they must follow the order of the fields in Case_t.
    const auto& [pchType, pchSource, pchMode, pchInput, pchPose, pchOperation] = GetParam();
    Become(VRApplication_Scene);
    support::WriteFile(TempPath("other.json"),
                       FormatString(k_pchBinding, pchType, pchSource, pchMode, pchInput, pchPose));
    support::WriteFile(TempPath("actions.json"), FormatString(k_pchManifest, pchType));
    ASSERT_EQ(Input().SetActionManifestPath(TempPath("actions.json").c_str()), VRInputError_None);
    ASSERT_TRUE(
        WaitFor([] { return Update() == VRInputError_None && Digital("in/fire").bActive; }));
    // Must be off beforehand, so that the later check proves the effect of the operation.
    EXPECT_FALSE(Digital("in/fire").bState);

    // Starts at once, for 1 second at 80 Hz and full amplitude, with no restriction to one device;
    // the binding itself leads to the right hand only.
    Input().TriggerHapticVibrationAction(Handle("out/buzz"), 0, 1, 80, 1, 0);
    EXPECT_EQ(WaitForHaptics(k_unRightHand), "duration=1 frequency=80 amplitude=1");

    Operate(k_unRightHand, pchOperation);
    // One update is enough here, because Operate returns only when the server has the new value.
    Update();
    EXPECT_TRUE(Digital("in/fire").bState);

    EXPECT_TRUE(WaitFor([] {
        // Zeroed for each try, so the pose counts as active only if the call says so.
        PoseActionData_t hand{};
        Update();
        Input().GetPoseActionDataNow(Handle("in/hand"), TrackingUniverseStanding, &hand,
                                     sizeof(hand), 0);
        return hand.bActive;
    }));
}

// In the first case "select" has to be driven by the simulated trigger, in the third a trackpad
// touch by touching the thumbstick.
constexpr Case_t k_cases[] = {
    {"khr_simple_controller", "select", "button", "click", "grip", "trigger/value 1"},
    {"oculus_touch", "joystick", "joystick", "click", "openxr_aim", "thumbstick/click 1"},
    {"vive_controller", "trackpad", "trackpad", "touch", "tip", "thumbstick/touch 1"},
    {"holographic_controller", "application_menu", "button", "click", "openxr_grip", "b/click 1"},
    {"grippet", "grip", "grab", "grab", "openxr_handmodel", "grip/value 1"},
};
// The type becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(From, Remapping, testing::ValuesIn(k_cases),
                         [](const auto& info) { return info.param.pchType; });

} // namespace
