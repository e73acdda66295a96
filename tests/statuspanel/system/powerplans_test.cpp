#include "os/powerplans.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

namespace {

constexpr char k_szBalanced[] = "{381B4222-F694-41F0-9685-FF5BB260DF2E}";
constexpr char k_szHighPerformance[] = "{8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C}";

class PowerPlans : public support::PrivateSystem {
protected:
    void SetUp() override { SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root")); }

    void WriteStore(const std::string& sExtra = "") {
        support::WriteFile(os::GetPowerPlanStorePath(),
                           std::string("# the machine's plans\nplan ") + k_szBalanced +
                               " Balanced\nactive " + k_szBalanced + "\nplan " +
                               k_szHighPerformance + " High performance\n" + sExtra);
    }
};

TEST_F(PowerPlans, TheStoreKeepsThePlanInForce) {
    EXPECT_TRUE(os::GetActivePowerPlan().Error().IsNotFound());
    EXPECT_FALSE(os::SetActivePowerPlan(k_szBalanced));

    WriteStore();
    const auto plans = os::ListPowerPlans();
    ASSERT_TRUE(plans);
    ASSERT_EQ(plans->size(), 2u);
    EXPECT_EQ((*plans)[1].sGuid, k_szHighPerformance);
    EXPECT_EQ((*plans)[1].sName, "High performance");
    EXPECT_EQ(*os::GetActivePowerPlan(), k_szBalanced);

    ASSERT_TRUE(os::SetActivePowerPlan(k_szHighPerformance));
    EXPECT_EQ(*os::GetActivePowerPlan(), k_szHighPerformance);
    EXPECT_EQ(os::ListPowerPlans()->size(), 2u);
    EXPECT_THAT(support::ReadFile(os::GetPowerPlanStorePath()),
                testing::HasSubstr("# the machine's plans\n"));

    // Only a plan that the machine has.
    EXPECT_TRUE(
        os::SetActivePowerPlan("{00000000-0000-0000-0000-000000000000}").Error().IsNotFound());
    EXPECT_EQ(*os::GetActivePowerPlan(), k_szHighPerformance);
}

TEST_F(PowerPlans, ALockedPolicyRefusesEveryChange) {
    WriteStore("policy locked\n");
    EXPECT_TRUE(os::SetActivePowerPlan(k_szHighPerformance).Error().IsAccessDenied());
    EXPECT_EQ(*os::GetActivePowerPlan(), k_szBalanced);
}

} // namespace
