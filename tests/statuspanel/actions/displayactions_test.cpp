/*
 * Drives the controller's direct mode and refresh rate actions on the simulated headset. The
 * outcome is read back from the settings, and the log shows whether a restart of the system was
 * asked for. The log capture therefore has to exist before the action runs.
 */
#include "controlleractions.h"
#include "support/logcapture.h"
#include "tandril/tandril_api.h"

namespace {

using DisplayActions = support::ControllerActions;

constexpr int32_t k_nSimulatedEdidVendor = 0xAD32;

TEST_F(DisplayActions, DirectModeChangesNothingOnEscapeAndRemembersTheHeadsetOnce) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    ASSERT_TRUE(pSettings);
    support::CLogCapture log;

    // Has to be set up before the call that shows the box, as it acts on the next one shown.
    AnswerNextBox(false);
    Controller().ChangeDirectMode(true, true);
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    // The error is what counts here: a value of false alone could not tell a setting that was
    // never written from one switched off.
    pSettings->GetBool("direct_mode", "enable", &eError);
    EXPECT_NE(eError, vr::VRSettingsError_None) << "Escape wrote the setting";
    EXPECT_FALSE(log.Contains("LumetraSystemState_Restart"));

    // Without the box, as the "-noui" link does it; twice, and the headset is listed once.
    Controller().ChangeDirectMode(true, false);
    // Ends with direct mode off, yet the count below stays 1: switching off does not remove the
    // headset from the list.
    Controller().ChangeDirectMode(false, false);
    EXPECT_FALSE(pSettings->GetBool("direct_mode", "enable"));
    EXPECT_EQ(pSettings->GetInt32("direct_mode", "count"), 1);
    EXPECT_EQ(pSettings->GetInt32("direct_mode", "edidVid0"), k_nSimulatedEdidVendor);
    EXPECT_TRUE(log.Contains("to 'LumetraSystemState_Restart'"));
}

TEST_F(DisplayActions, TheRefreshRateGoesOneStepUpAndKeepsThePixelRate) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    ASSERT_TRUE(pSettings);
    pSettings->SetBool("lumetra", "supersampleManualOverride", true);
    pSettings->SetFloat("lumetra", "supersampleScale", 1.0f);
    support::CLogCapture log;

    Controller().OnSwitchRefreshRate();
    EXPECT_FLOAT_EQ(pSettings->GetFloat("lumetra", "preferredRefreshRate"), 120.0f);
    // Pixel rate is scale times refresh rate: 1.0 at 90 Hz corresponds to 0.75 at 120 Hz. The
    // action settles on 0.76, slightly above that quotient.
    EXPECT_FLOAT_EQ(pSettings->GetFloat("lumetra", "supersampleScale"), 0.76f);
    EXPECT_TRUE(log.Contains("Switching headset refresh rate from 90 to 120."));
    EXPECT_TRUE(log.Contains("Adjusting overridden render scale from 100% to 76% to compensate."));
    EXPECT_TRUE(log.Contains("to 'LumetraSystemState_Restart'"));
}

class AtTheHighestRate : public support::ControllerActions {
protected:
    // The constructor runs before SetUp, which writes m_nDisplayFrequency to the settings and
    // starts the system; a rate set later would not reach that start.
    AtTheHighestRate() {
        m_nDisplayFrequency = 120;
        SetSetting("lumetra", "preferredRefreshRate", 120.0);
    }
};

TEST_F(AtTheHighestRate, TheRefreshRateStaysAndNothingRestarts) {
    vr::IVRSettings* pSettings = vr::VRSettings();
    ASSERT_TRUE(pSettings);
    support::CLogCapture log;
    Controller().OnSwitchRefreshRate();
    EXPECT_TRUE(log.Contains("Already at maximum refresh rate"));
    EXPECT_FLOAT_EQ(pSettings->GetFloat("lumetra", "preferredRefreshRate"), 120.0f);
    EXPECT_FALSE(log.Contains("Switching headset refresh rate"));
    EXPECT_FALSE(log.Contains("LumetraSystemState_Restart"));
}

} // namespace
