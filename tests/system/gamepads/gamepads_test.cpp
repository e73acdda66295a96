/*
 * Plugs virtual pads into a running server and checks what an application then sees of them
 * through the system and input interfaces. A test attaches a pad and waits for the device whose
 * serial is the pad's guid. Before it reads an action it calls UseActions, which needs a pad to be
 * there already. Digital and Analog report what the latest Update gathered, so a wait for input
 * calls Update on each try.
 */
#include "system/gamepads/gamepadsystem.h"

#include "os/usb.h"

#include <cmath>

using namespace vr;
using support::WaitFor;

namespace {

// The binding_url names the file that UseActions writes beside this manifest, and the controller
// type is the one that a pad's device reports. Both have to match for the bindings to be found.
constexpr char k_pchManifest[] = R"({
  "default_bindings": [{"controller_type": "gamepad", "binding_url": "gamepad.json"}],
  "action_sets": [{"name": "/actions/main"}],
  "actions": [
    {"name": "/actions/main/in/jump", "type": "boolean"},
    {"name": "/actions/main/in/move", "type": "vector2"},
    {"name": "/actions/main/in/brake", "type": "vector1"},
    {"name": "/actions/main/out/buzz", "type": "vibration"}]})";

// Each output has to be an action of the manifest whose type fits the input: click is boolean,
// position vector2, pull vector1. Controls that are not listed here reach no action.
constexpr char k_pchBindings[] = R"({"controller_type": "gamepad", "bindings": {"/actions/main": {
  "sources": [
    {"path": "/user/gamepad/input/a", "mode": "button",
     "inputs": {"click": {"output": "/actions/main/in/jump"}}},
    {"path": "/user/gamepad/input/joystick_left", "mode": "joystick",
     "inputs": {"position": {"output": "/actions/main/in/move"}}},
    {"path": "/user/gamepad/input/trigger_left", "mode": "trigger",
     "inputs": {"pull": {"output": "/actions/main/in/brake"}}}],
  "haptics": [{"path": "/user/gamepad/output/haptic", "output": "/actions/main/out/buzz"}]}}})";

// These numbers go to the virtual pad unchanged through Press and Move. They have to select the
// controls that the bindings name: a, the y of joystick_left, and trigger_left.
constexpr int k_nButtonA = 0;
constexpr int k_nLeftStickY = 1;
constexpr int k_nLeftTrigger = 4;

class Gamepads : public GamepadSystem {
protected:
    static IVRInput& Input() { return *VRInput(); }

    /// Returns when the actions are bound to a gamepad.
    void UseActions() {
        // The bindings are written first, so that they exist when the manifest that names them is
        // loaded.
        support::WriteFile(TempPath("gamepad.json"), k_pchBindings);
        support::WriteFile(TempPath("actions.json"), k_pchManifest);
        ASSERT_EQ(Input().SetActionManifestPath(TempPath("actions.json").c_str()),
                  VRInputError_None);
        // An action is active only while a bound device is there, so without an attached pad this
        // wait runs out. The assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(WaitFor([] { return Update() && Digital("in/jump").bActive; }));
    }

    // Takes the name below the action set: "in/jump" asks for "/actions/main/in/jump". The handle
    // stays invalid if the lookup fails.
    static VRActionHandle_t Handle(const std::string& sAction) {
        VRActionHandle_t ulHandle = k_ulInvalidActionHandle;
        Input().GetActionHandle(("/actions/main/" + sAction).c_str(), &ulHandle);
        return ulHandle;
    }
    // The fields of the set that are not named are zero: no restriction to one device, and the
    // lowest priority. The result is a bool so that a wait can join it to a check with &&.
    static bool Update() {
        VRActionSetHandle_t ulSet = k_ulInvalidActionSetHandle;
        Input().GetActionSetHandle("/actions/main", &ulSet);
        const ActiveActionSet_t active{.ulActionSet = ulSet};
        return Input().UpdateActionState(&active, sizeof(active), 1) == VRInputError_None;
    }
    // The data starts zeroed, so a failed read looks like an inactive, unpressed action.
    static DigitalActionData_t Digital(const std::string& sAction) {
        DigitalActionData_t data = {};
        Input().GetDigitalActionData(Handle(sAction), &data, sizeof(data),
                                     k_ulInvalidInputValueHandle);
        return data;
    }
    // A failed read gives 0 with bActive false. As 0 is also a real reading, callers have to look
    // at bActive.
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
    // WaitForDevice goes by class and serial alone, which say nothing of the connection, so that
    // is waited for separately.
    EXPECT_TRUE(WaitFor([&] { return System().IsTrackedDeviceConnected(unDevice); }));
}

TEST_F(Gamepads, ButtonsSticksAndTriggersReachTheApplicationsActions) {
    const Pad_t pad = Attach();
    WaitForDevice(pad.sGuid);
    UseActions();

    // The press comes first because the unpressed state would hold even if no input arrived.
    for (const bool bDown : {true, false}) {
        Press(pad, k_nButtonA, bDown);
        EXPECT_TRUE(WaitFor([&] { return Update() && Digital("in/jump").bState == bDown; }))
            << bDown;
    }

    // The values are the joystick's own: SDL moves a trigger's -32768 to 32767 to 0 to 32767.
    // The server holds a stick's little overshoot at 1.
    struct Case_t {
        // A stick at -32768 would read 32768/32767, which is held at 1. A trigger at 0 is 32768 of
        // 65535 steps along; of 32767 that is 16383.75, and the fraction is dropped.
        int nAxis;
        int nValue;
        const char* pchAction;
        float flExpected; ///< y of the stick, x of the trigger.
    } constexpr k_cases[] = {
        {k_nLeftStickY, 32767, "in/move", -1.0f},
        {k_nLeftStickY, -32768, "in/move", 1.0f},
        {k_nLeftStickY, 0, "in/move", 0.0f},
        {k_nLeftTrigger, 32767, "in/brake", 1.0f},
        {k_nLeftTrigger, 0, "in/brake", 16383.0f / 32767.0f},
        {k_nLeftTrigger, -32768, "in/brake", 0.0f},
    };
    // Each case expects another value than the one before it on the same action, so a stale
    // reading can't pass. Keep it so when adding cases.
    for (const Case_t& test : k_cases) {
        Move(pad, test.nAxis, test.nValue);
        // NAN equals nothing, so an inactive action can't pass for the cases that expect 0.
        const auto Reads = [&] {
            const AnalogActionData_t data = Analog(test.pchAction);
            return data.bActive ? test.nAxis == k_nLeftStickY ? data.y : data.x : NAN;
        };
        // Declared outside the wait so that a failure can print the last value read.
        float flValue = 0;
        EXPECT_TRUE(WaitFor([&] { return Update() && (flValue = Reads()) == test.flExpected; }))
            << test.nAxis << " at " << test.nValue << " reads " << flValue;
    }
}

TEST_F(Gamepads, AnUnpluggedPadComesBackAsTheSameDevice) {
    const Pad_t pad = Attach();
    const TrackedDeviceIndex_t unDevice = WaitForDevice(pad.sGuid);
    // The pad has to be connected first, or the wait after Detach could pass before the unplugging
    // was noticed.
    ASSERT_TRUE(WaitFor([&] { return System().IsTrackedDeviceConnected(unDevice); }));

    Detach(pad);
    EXPECT_TRUE(WaitFor([&] { return !System().IsTrackedDeviceConnected(unDevice); }));
    // The device keeps its class while it is unplugged, so Controllers still lists it.
    EXPECT_EQ(System().GetTrackedDeviceClass(unDevice), TrackedDeviceClass_Controller);

    const Pad_t again = Attach();
    EXPECT_EQ(again.sGuid, pad.sGuid);
    EXPECT_TRUE(WaitFor([&] { return System().IsTrackedDeviceConnected(unDevice); }));
    // A second entry here would mean that the returning pad had been given a new device.
    EXPECT_EQ(Controllers(), std::vector{unDevice});
}

TEST_F(Gamepads, APadThatComesAsAnotherGoesGetsItsOwnDevice) {
    // The products differ so that the guids do, and each pad can be found by its own serial.
    const Pad_t padA = Attach(0x0001);
    const Pad_t padB = Attach(0x0002);
    const TrackedDeviceIndex_t unA = WaitForDevice(padA.sGuid);
    const TrackedDeviceIndex_t unB = WaitForDevice(padB.sGuid);
    UseActions();

    Detach(padA);
    // A has to be gone before C arrives, since the question is whether C takes over A's device.
    ASSERT_TRUE(WaitFor([&] { return !System().IsTrackedDeviceConnected(unA); }));
    const Pad_t padC = Attach(0x0003);
    const TrackedDeviceIndex_t unC = WaitForDevice(padC.sGuid);
    EXPECT_NE(unC, unA);
    EXPECT_NE(unC, unB);
    EXPECT_EQ(StringProperty(unB, Prop_SerialNumber_String), padB.sGuid);
    EXPECT_TRUE(System().IsTrackedDeviceConnected(unB));
    EXPECT_TRUE(WaitFor([&] { return System().IsTrackedDeviceConnected(unC); }));
    EXPECT_FALSE(System().IsTrackedDeviceConnected(unA));

    // B's buttons are still B's.
    Press(padB, k_nButtonA, true);
    Press(padC, k_nButtonA, false);
    EXPECT_TRUE(WaitFor([&] { return Update() && Digital("in/jump").bState; }));
    // The action alone can't tell which pad was pressed; its origin can.
    EXPECT_EQ(OriginDevice(Digital("in/jump").ulActiveOrigin), unB);
}

TEST_F(Gamepads, TwoPadsOfOneModelAreTwoDevices) {
    const Pad_t first = Attach();
    const Pad_t second = Attach();
    // Pads of one model share a guid, so it can't serve both as a serial. The second device's
    // serial has "_2" after it.
    ASSERT_EQ(first.sGuid, second.sGuid);
    const TrackedDeviceIndex_t unFirst = WaitForDevice(first.sGuid);
    const TrackedDeviceIndex_t unSecond = WaitForDevice(first.sGuid + "_2");
    EXPECT_NE(unFirst, unSecond);
    EXPECT_TRUE(WaitFor([&] { return System().IsTrackedDeviceConnected(unSecond); }));
}

TEST_F(Gamepads, OurOwnVendorsControllersAreLeftAlone) {
    Attach(0x1234, os::k_usOwnUsbVendorId);
    EXPECT_TRUE(WaitForServerLog("Skipping controller 0 because it has the Kestrum VID"));
    // A pad plugged in after it shows that the driver has seen and passed the first.
    const Pad_t pad = Attach();
    const TrackedDeviceIndex_t unDevice = WaitForDevice(pad.sGuid);
    // Had the first pad become a device, two controllers would be listed.
    EXPECT_EQ(Controllers(), std::vector{unDevice});
}

TEST_F(Gamepads, AVibrationRumblesOnlyItsOwnPad) {
    const Pad_t pad = Attach(0x0001);
    const Pad_t other = Attach(0x0002);
    WaitForDevice(pad.sGuid);
    WaitForDevice(other.sGuid);
    UseActions();
    // The gamepad that the application's actions use is the pad.
    Press(pad, k_nButtonA, true);
    ASSERT_TRUE(WaitFor([&] { return Update() && Digital("in/jump").bState; }));

    ASSERT_EQ(Input().TriggerHapticVibrationAction(Handle("out/buzz"), 0, 0.25f, 160, 0.5f,
                                                   k_ulInvalidInputValueHandle),
              VRInputError_None);
    // Kept outside the wait, so that the checks below use the reply that ended it.
    std::vector<std::tuple<int, int, int64_t>> rumbles;
    // The client sends what was asked with its next update.
    ASSERT_TRUE(WaitFor([&] { return Update() && (rumbles = Rumbles(pad)).size() >= 2; }));
    // One call starts the rumble and one stops it; a third would mean that the vibration was sent
    // again.
    ASSERT_EQ(rumbles.size(), 2u);
    const auto [nLow, nHigh, nStart] = rumbles[0];
    // Half of 65535 is 32767.5, cut to 32767, and both motors get it.
    EXPECT_EQ(std::tuple(nLow, nHigh), std::tuple(32767, 32767));
    const auto [nLowAfter, nHighAfter, nEnd] = rumbles[1];
    EXPECT_EQ(std::tuple(nLowAfter, nHighAfter), std::tuple(0, 0));
    // SDL ends it on its first update after the time, which it counts in whole milliseconds
    // on a clock of its own.
    EXPECT_GE(nEnd - nStart, 248'000);
    EXPECT_TRUE(Rumbles(other).empty());
}

} // namespace
