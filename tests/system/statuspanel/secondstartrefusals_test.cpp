#include "statuspanelinstance.h"

namespace {

using support::StatusPanelInstance;

// A command line that does not fit one record is refused whole, never cut, and what comes after it
// still arrives.
TEST_F(StatusPanelInstance, ACommandLineOfMoreThan255BytesIsRefusedWhole) {
    StartFirst();
    const std::string sLong = "statuspanel://" + std::string(250, 'x');
    std::string sErrors;
    EXPECT_EQ(RunToItsEnd({sLong}, &sErrors), 157);
    EXPECT_NE(sErrors.find("command line not forwarded (longer than 255 bytes)"), std::string::npos)
        << sErrors;
    ASSERT_EQ(RunToItsEnd({"statuspanel://open/short"}), 157);
    ASSERT_TRUE(WaitForLog("Forwarded by a second start: statuspanel://open/short"));
    EXPECT_EQ(Log().find("xxxxxxxx"), std::string::npos);
}

TEST_F(StatusPanelInstance, WhatDoesNotFitTheSegmentIsRefusedWhole) {
    // Second starts while the instance cannot read: stopped, it holds nothing.
    StartFirst();
    m_first->Signal(os::ESignal::Stop);
    const std::string sRecord =
        "statuspanel://open/" + std::string(225, 'y'); // 245 bytes and one more.
    int nForwarded = 0;
    std::string sErrors;
    for (; nForwarded < 30; ++nForwarded) {
        RunToItsEnd({sRecord}, &sErrors);
        if (sErrors.find("no room left in the segment") != std::string::npos)
            break;
    }
    EXPECT_EQ(nForwarded, 20) << "20 records of 246 bytes and the end byte fill 4921 of 5000";
    m_first->Signal(os::ESignal::Continue);
    ASSERT_EQ(RunToItsEnd({"statuspanel://open/last"}), 157);
    ASSERT_TRUE(WaitForLog("Forwarded by a second start: statuspanel://open/last"));
    EXPECT_EQ(CountInLog("Forwarded by a second start: " + sRecord), 20u);
}

} // namespace

namespace {

// A manifest that could not be added is reported as such, never as imported; while its box is
// open the instance holds the segment, and it still ends when asked.
TEST_F(StatusPanelInstance, AManifestThatCannotBeAddedIsReportedAsAnError) {
    StartFirst();
    const std::string sManifest = m_folders.TempPath("broken.vrmanifest");
    support::WriteFile(sManifest, "{ not json");
    ASSERT_EQ(RunToItsEnd({sManifest}), 157);
    EXPECT_TRUE(WaitForLog("Unable to add the application manifest " + sManifest));
    EXPECT_EQ(StopFirst(), 0);
}

} // namespace
