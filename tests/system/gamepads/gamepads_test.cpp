#include "system/gamepads/gamepadsystem.h"

#include "os/usb.h"

using namespace vr;
using support::WaitFor;

namespace {

constexpr char k_pchManifest[] = R"({
  "default_bindings": [{"controller_type": "gamepad", "binding_url": "gamepad.json"}],
  "action_sets": [{"name": "/actions/main"}],
  "actions": [
    {"name": "/actions/main/in/jump", "type": "boolean"},
    {"name": "/actions/main/in/move", "type": "vector2"},
    {"name": "/actions/main/in/brake", "type": "vector1"},
    {"name": "/actions/main/out/buzz", "type": "vibration"}]})";

constexpr char k_pchBindings[] = R"({"controller_type": "gamepad", "bindings": {"/actions/main": {
  "sources": [
    {"path": "/user/gamepad/input/a", "mode": "button",
     "inputs": {"click": {"output": "/actions/main/in/jump"}}},
    {"path": "/user/gamepad/input/joystick_left", "mode": "joystick",
     "inputs": {"position": {"output": "/actions/main/in/move"}}},
    {"path": "/user/gamepad/input/trigger_left", "mode": "trigger",
     "inputs": {"pull": {"output": "/actions/main/in/brake"}}}],
  "haptics": [{"path": "/user/gamepad/output/haptic", "output": "/actions/main/out/buzz"}]}}})";

constexpr int k_nButtonA = 0;
constexpr int k_nLeftStickY = 1;
constexpr int k_nLeftTrigger = 4;

class Gamepads : public GamepadSystem {
protected:
    static IVRInput& Input() { return *VRInput(); }

    /// Returns when the actions are bound to a gamepad.
    void UseActions() {
        support::WriteFile(TempPath("gamepad.json"), k_pchBindings);
        support::WriteFile(TempPath("actions.json"), k_pchManifest);
        ASSERT_EQ(Input().SetActionManifestPath(TempPath("actions.json").c_str()),
                  VRInputError_None);
        ASSERT_TRUE(WaitFor([] { return Update() && Digital("in/jump").bActive; }));
    }

    static VRActionHandle_t Handle(const std::string& sAction) {
        VRActionHandle_t ulHandle = k_ulInvalidActionHandle;
        Input().GetActionHandle(("/actions/main/" + sAction).c_str(), &ulHandle);
        return ulHandle;
    }
    static bool Update() {
        VRActionSetHandle_t ulSet = k_ulInvalidActionSetHandle;
        Input().GetActionSetHandle("/actions/main", &ulSet);
        const ActiveActionSet_t active{.ulActionSet = ulSet};
        return Input().UpdateActionState(&active, sizeof(active), 1) == VRInputError_None;
    }
    static DigitalActionData_t Digital(const std::string& sAction) {
        DigitalActionData_t data = {};
        Input().GetDigitalActionData(Handle(sAction), &data, sizeof(data),
                                     k_ulInvalidInputValueHandle);
        return data;
    }
    static AnalogActionData_t Analog(const std::string& sAction) {
        AnalogActionData_t data = {};
        Input().GetAnalogActionData(Handle(sAction), &data, sizeof(data),
                                    k_ulInvalidInputValueHandle);
        return data;
    }
    /// The device that the action's value came from.
    static TrackedDeviceIndex_t OriginDevice(VRInputValueHandle_t ulOrigin) {
        OriginTrackedDeviceInfo_t info = {};
        Input().GetOriginTrackedDeviceInfo(ulOrigin, &info, sizeof(info));
        return info.unDevice;
    }
};

TEST_F(Gamepads, APadIsAnUntrackedControllerWithTheGamepadProfile) {
    const Pad_t pad = Attach();
    const TrackedDeviceIndex_t unDevice = WaitForDevice(pad.sGuid);
    ASSERT_NE(unDevice, k_unTrackedDeviceIndexInvalid);
    EXPECT_EQ(StringProperty(unDevice, Prop_ModelNumber_String), "Test Pad");
    EXPECT_TRUE(System().GetBoolTrackedDeviceProperty(unDevice, Prop_NeverTracked_Bool));
    EXPECT_EQ(System().GetInt32TrackedDeviceProperty(unDevice, Prop_ControllerRoleHint_Int32),
              TrackedControllerRole_OptOut);
    EXPECT_EQ(StringProperty(unDevice, Prop_InputProfilePath_String),
              "{kontra}/input/gamepad_profile.json");
    EXPECT_EQ(StringProperty(unDevice, Prop_ControllerType_String), "gamepad");
    EXPECT_EQ(StringProperty(unDevice, Prop_NamedIconPathDeviceReady_String),
              "{kontra}/icons/gamepad_status_ready.png");
    EXPECT_TRUE(WaitFor([&] { return System().IsTrackedDeviceConnected(unDevice); }));
}

} // namespace
