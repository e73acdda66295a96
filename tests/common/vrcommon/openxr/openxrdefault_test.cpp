/*
 * Runs the stock hello_xr program before and after this installation is registered as the active
 * OpenXR runtime. The first run must fail without a session, and the second must show its cube in
 * the headset and reach the focused state.
 */
#include "support/headset/headsetpicture.h"
#include "support/system/runningsystem.h"
#include "vrcommon/openxr/openxrregistration.h"
#include "vrcore/openxrregistry.h"

#include <gmock/gmock.h>

namespace {

/// Whether the cube that stands ahead of the head shows its blue face in the left eye.
bool ShowsCubeAhead(const support::HeadsetPicture_t& picture) {
    // Searches a patch around the middle of the eye in steps of 0.01, so the cube's exact place
    // does not matter.
    for (float flV = 0.4f; flV < 0.56f; flV += 0.01f) {
        for (float flU = 0.3f; flU < 0.7f; flU += 0.01f) {
            if (picture.AtEye(0, flU, flV).IsNear(support::k_blue, 40))
                return true;
        }
    }
    return false;
}

class OpenXRDefault : public support::RunningSystem {
protected:
    void SetUp() override {
        // The user's registration alone, not the machine's.
        SetVariable("XDG_CONFIG_DIRS", TempPath("machine"));
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        SetVariable("VR_OVERRIDE", support::RuntimePath());
        // Comes last, so that the base set-up already runs with these variables.
        RunningSystem::SetUp();
    }

    support::CChildProcess StartHelloXr() {
        return support::StartStockProgram({.arguments = {"hello_xr", "-g", "Vulkan2"}});
    }
};

TEST_F(OpenXRDefault, TheStockLoaderRunsUsOnceWeAreTheDefault) {
    ASSERT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::None);
    support::CChildProcess unregistered = StartHelloXr();
    EXPECT_THAT(unregistered.ReadAll(), testing::Not(testing::HasSubstr("XR_SESSION_STATE_")));
    EXPECT_NE(unregistered.Wait(), 0);

    ASSERT_TRUE(SetActiveOpenXRRuntime());
    EXPECT_EQ(CheckActiveOpenXRRuntime(), EActiveOpenXRRuntime::ThisInstallation);
    support::CChildProcess program = StartHelloXr();
    EXPECT_TRUE(WaitForHeadsetPicture(ShowsCubeAhead));
    // hello_xr runs until its input yields a key or ends. Closing the input lets it quit, and
    // without that ReadAll would wait for output that never ends.
    program.CloseInput();
    EXPECT_THAT(program.ReadAll(), testing::HasSubstr("XR_SESSION_STATE_FOCUSED"));
    EXPECT_EQ(program.Wait(), 0);
}

} // namespace
