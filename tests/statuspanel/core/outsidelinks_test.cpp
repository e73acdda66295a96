#include "../../system/statuspanel/statuspanelinstance.h"

namespace {

using OutsideLinks = support::StatusPanelInstance;

// Second starts' links run in the order in which they came, so once the last one ran, the
// first one was either run or refused.
TEST_F(OutsideLinks, UpdateNoFirmwareButLaunchTheApplicationTheyNameWithItsCapitals) {
    StartFirst();
    ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_Ready'"));
    ASSERT_EQ(RunToItsEnd({"statuspanel://firmwareupdate?index=2"}), 157);
    ASSERT_EQ(RunToItsEnd({"statuspanel://runapp/Tandril.Tool.X"}), 157);
    ASSERT_TRUE(WaitForLog("[System] Launching Tandril.Tool.X"));
    EXPECT_EQ(CountInLog("Forwarded by a second start: statuspanel://firmwareupdate?index=2"), 1u);
    EXPECT_EQ(CountInLog("Open URL statuspanel://firmwareupdate"), 0u);
    EXPECT_EQ(CountInLog("firmware wizard"), 0u);
    EXPECT_EQ(CountInLog("Open URL statuspanel://runapp/Tandril.Tool.X"), 1u);
}

} // namespace
