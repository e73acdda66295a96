// A pad that a person plugs in with hubctl reaches an application that reads controllers the old
// way, through the gamepad's own binding of buttons and axes: the virtual pad goes into the
// server's SDL, the game-controller driver makes it a device, and the application's controller
// state shows its buttons and sticks.

#include "system/gamepads/gamepadsystem.h"

#include "support/childprocess.h"

#include <regex>

using namespace vr;
using support::WaitFor;

namespace {

class LegacyPad : public GamepadSystem {
protected:
    /// An application without an action manifest: a legacy one.
    LegacyPad() : GamepadSystem(VRApplication_Scene) {
        // hubctl speaks to a system with a headset, which the pad joins.
        SetSetting("driver_null", "enable", true);
    }

    /// hubctl's output, once it exited with 0.
    static std::string Hubctl(support::Arguments arguments) {
        arguments.insert(arguments.begin(), {support::RuntimePath("bin/linux64/hubctl"), "--pad"});
        support::CChildProcess hubctl(support::StartProgram(arguments));
        const std::string sOutput = hubctl.ReadAll();
        EXPECT_EQ(hubctl.Wait(), 0) << sOutput;
        return sOutput;
    }

    static VRControllerState_t State(TrackedDeviceIndex_t unDevice) {
        VRControllerState_t state{};
        System().GetControllerState(unDevice, &state, sizeof(state));
        return state;
    }
};

} // namespace

TEST_F(LegacyPad, APadThatHubctlAttachedPressesTheLegacyApplicationsButtons) {
    const std::string sAttached = Hubctl({"attach", "Sofa Pad"});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(sAttached, match, std::regex("pad (\\d+) guid (\\w+)")))
        << sAttached;
    const std::string sPad = match[1];
    const TrackedDeviceIndex_t unPad = WaitForDevice(match[2]);
    ASSERT_NE(unPad, k_unTrackedDeviceIndexInvalid);

    Hubctl({"press", sPad, "a"});
    EXPECT_TRUE(WaitFor([&] { return State(unPad).ulButtonsPressed == ButtonMask(k_EButton_A); }))
        << "pressed: " << State(unPad).ulButtonsPressed;

    // SDL's stick is down for positive values; the application's is up.
    Hubctl({"release", sPad, "a"});
    Hubctl({"press", sPad, "shoulder_left"});
    Hubctl({"axis", sPad, "joystick_left_y", "-32768"});
    Hubctl({"axis", sPad, "trigger_right", "32767"});
    EXPECT_TRUE(WaitFor([&] {
        const VRControllerState_t state = State(unPad);
        return state.ulButtonsPressed ==
                   (ButtonMask(k_EButton_Grip) | ButtonMask(k_EButton_Axis1)) &&
               state.axes[0].y > 0.99f && state.axes[1].x > 0.99f;
    })) << "pressed: "
        << State(unPad).ulButtonsPressed << ", stick " << State(unPad).axes[0].y << ", trigger "
        << State(unPad).axes[1].x;

    Hubctl({"detach", sPad});
    EXPECT_TRUE(WaitFor([&] { return !System().IsTrackedDeviceConnected(unPad); }));
}

TEST_F(LegacyPad, HubctlRefusesWhatNamesNoPadOrControlAndSaysWhy) {
    struct Case_t {
        support::Arguments arguments;
        const char* pchWhy;
    };
    const Case_t k_cases[] = {
        {{"press", "0", "turbo"}, "hubctl --pad: no button 'turbo'."},
        {{"axis", "0", "lefty", "x"}, "hubctl --pad: no axis 'lefty'."},
        {{"axis", "0", "trigger_left", "40000"}, "no axis value '40000': from -32768 to 32767"},
        {{"release", "left", "a"}, "no pad 'left': a pad is the number that attach printed"},
        {{"attach", "Pad", "28de", "usb"}, "no USB ids '28de usb'"},
        {{"press", "0"}, "wrong number of words after 'press'"},
        {{"wiggle"}, "hubctl --pad: no pad request 'wiggle'."},
        {{}, "hubctl --pad: no pad request given."},
        // Refused by the pads themselves, which say why in their reply.
        {{"detach", "7"}, "detach failed: no such pad"},
    };
    for (const Case_t& testCase : k_cases) {
        support::Arguments command{support::RuntimePath("bin/linux64/hubctl"), "--pad"};
        command.insert(command.end(), testCase.arguments.begin(), testCase.arguments.end());
        support::CChildProcess hubctl(os::SpawnOptions_t{.arguments = command},
                                      support::CChildProcess::EErrors::ToOutput);
        const std::string sOutput = hubctl.ReadAll();
        EXPECT_EQ(hubctl.Wait(), 1) << sOutput;
        EXPECT_NE(sOutput.find(testCase.pchWhy), std::string::npos) << sOutput;
        EXPECT_EQ(sOutput.find(testCase.pchWhy), sOutput.rfind(testCase.pchWhy)) << sOutput;
    }
}
