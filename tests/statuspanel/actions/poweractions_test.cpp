/*
 * Switches the power override on and off against a plan store that the test writes, and checks the
 * plan in force and the log. UsePlans comes first, as it points the system root at the test's
 * folder and names the active plan; SetOverride then changes the setting and tells the controller,
 * and ActivePlan reads the outcome back.
 */
#include "controlleractions.h"
#include "os/powerplans.h"
#include "support/logcapture.h"
#include "tandril/tandril_api.h"

namespace {

constexpr const char* k_pchBalanced = "{381B4222-F694-41F0-9685-FF5BB260DF2E}";
constexpr const char* k_pchHighPerformance = "{8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C}";
constexpr const char* k_pchRyzen = "{9935E61F-1661-40C5-AE2F-8495027D5D5D}";

/// A machine whose power plans are the test's own, with the given one in force.
class PowerActions : public support::ControllerActions {
protected:
    void UsePlans(const char* pchActive) {
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        support::WriteFile(os::GetPowerPlanStorePath(),
                           std::string("active ") + pchActive + "\nplan " + k_pchBalanced +
                               " Balanced\nplan " + k_pchHighPerformance +
                               " High performance\nplan " + k_pchRyzen +
                               " AMD Ryzen High Performance\n");
    }
    // Writing the setting is followed by an explicit call, so the controller has acted by the time
    // this returns.
    static void SetOverride(bool bOverride) {
        vr::VRSettings()->SetBool("power", "overrideWindowsPowerScheme", bOverride);
        Controller().OnPowerSettingsHaveChanged();
    }
    // Gives an empty string when no plan is active, which matches none of the expected ids.
    static std::string ActivePlan() {
        const auto active = os::GetActivePowerPlan();
        return active ? *active : std::string();
    }
};

TEST_F(PowerActions, HighPerformanceHoldsWhileAskedForAndTheUsersPlanComesBack) {
    UsePlans(k_pchBalanced);
    support::CLogCapture log;
    SetOverride(true);
    // The repeated call must neither switch again nor take High Performance for the user's own
    // plan, which would then be the one restored.
    SetOverride(true);
    EXPECT_EQ(ActivePlan(), k_pchHighPerformance);
    EXPECT_EQ(log.Text().find("Setting High Performance power mode"),
              log.Text().rfind("Setting High Performance power mode"));
    EXPECT_TRUE(
        log.Contains(std::string("Found power mode ") + k_pchBalanced + " Balanced (current)"));
    SetOverride(false);
    EXPECT_EQ(ActivePlan(), k_pchBalanced);
    // The plan is already back, so this second restore has nothing to do and leaves no second log
    // line.
    Controller().RestorePowerScheme();
    EXPECT_EQ(log.Text().find("Restore power settings"),
              log.Text().rfind("Restore power settings"));
}

TEST_F(PowerActions, TheProcessorMakersOwnPlanIsLeftInForce) {
    UsePlans(k_pchRyzen);
    support::CLogCapture log;
    SetOverride(true);
    EXPECT_EQ(ActivePlan(), k_pchRyzen);
    EXPECT_TRUE(log.Contains("Not overriding AMD Ryzen High Performance power mode"));
    // Nothing was overridden, so ending the override must not restore anything.
    SetOverride(false);
    EXPECT_FALSE(log.Contains("Restore power settings"));
}

} // namespace
