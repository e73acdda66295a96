#include "statuspanel/basestations/powermanagedlist.h"

#include <gtest/gtest.h>

namespace {

TEST(PowerManagedList, OnlyWellFormedEntriesAreRead) {
    const auto entries = ParsePowerManagedList(
        "FSX-1A2B3C4D:bs2:1,,FSX-0A0B0C0D:BS1:0,1A2B3C4D0000:BS2:1,FSX-11111111:BS3:1,"
        "FSX-22222222:BS2:yes,FSX-33333333:BS2,FSX-1A2B3C4D:BS1:0,fsx-44444444:BS2:1,"
        "FSX-555555:BS2:1");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].sName, "FSX-1A2B3C4D");
    EXPECT_EQ(entries[0].nGeneration, 2);
    EXPECT_TRUE(entries[0].bManaged);
    EXPECT_EQ(entries[1].sName, "FSX-0A0B0C0D");
    EXPECT_EQ(entries[1].nGeneration, 1);
    EXPECT_FALSE(entries[1].bManaged);
}

TEST(PowerManagedList, AListOfAnyLengthIsReadAndWrittenWhole) {
    // Far more stations than fit the 1,024 bytes that the list was once read into.
    std::vector<PowerManagedEntry_t> written;
    QStringList entries;
    for (int n = 0; n < 300; ++n) {
        written.push_back({QString::asprintf("FSX-%08X", n).toStdString(), n % 2 + 1, n % 3 != 0});
        entries << FormatPowerManagedEntry(written.back());
    }
    const auto read = ParsePowerManagedList(entries.join(u','));
    ASSERT_EQ(read.size(), written.size());
    for (size_t n = 0; n < read.size(); ++n) {
        EXPECT_EQ(read[n].sName, written[n].sName);
        EXPECT_EQ(read[n].nGeneration, written[n].nGeneration);
        EXPECT_EQ(read[n].bManaged, written[n].bManaged);
    }
}

TEST(PowerManagedList, AStationOfUnknownGenerationIsWrittenWithAnEmptyGeneration) {
    EXPECT_EQ(FormatPowerManagedEntry({"FSX-1A2B3C4D", 0, true}), "FSX-1A2B3C4D::1");
    EXPECT_EQ(FormatPowerManagedEntry({"FSX-1A2B3C4D", 2, false}), "FSX-1A2B3C4D:BS2:0");
}

TEST(PowerManagedList, TheOlderListHeldManagedFirstGenerationStations) {
    EXPECT_EQ(MigrateOlderPowerManagedList("FSX-1A2B3C4D,,FSX-0A0B0C0D"),
              "FSX-1A2B3C4D:BS1:1,FSX-0A0B0C0D:BS1:1");
    EXPECT_EQ(MigrateOlderPowerManagedList(",,"), "");
}

TEST(PowerManagedList, SettingsAreHeldToWhatTheTimerAndTheModesKnow) {
    const std::pair<int, int> k_timeouts[] = {{1, 5},       {4, 5},       {5, 5}, {90, 90},
                                              {1440, 1440}, {2000, 1440}, {0, 0}, {-3, 0}};
    for (const auto& [nSetting, nMinutes] : k_timeouts)
        EXPECT_EQ(GetInactivityTimeoutMinutes(nSetting), nMinutes) << nSetting;
    const std::pair<int, int> k_modes[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {7, 2}};
    for (const auto& [nSetting, nMode] : k_modes)
        EXPECT_EQ(ClampPowerManagementMode(nSetting), nMode) << nSetting;
}

TEST(PowerManagedList, AnswersNameTheStateTheyReport) {
    struct Case_t {
        const char* pchEntry;
        bool bParsed;
        const char* pchState;
        bool bFound;
        bool bSuccess;
    };
    const Case_t k_cases[] = {
        {"FSX-1A2B3C4D:2:1:1", true, "Standby", true, true},
        {"FSX-1A2B3C4D:5:0:0", true, "Unknown", false, false},
        {"FSX-1A2B3C4D:0:1:0", true, "Off", true, false},
        {"FSX-1A2B3C4D:1:0:1", true, "On", false, true},
        {"FSX-1A2B3C4D:1:1", false, "", false, false},
        {"FSX-1A2B3C4D:1:1:1:1", false, "", false, false},
    };
    for (const Case_t& test : k_cases) {
        PowerManagementAnswer_t answer;
        ASSERT_EQ(ParsePowerManagementAnswer(test.pchEntry, &answer), test.bParsed)
            << test.pchEntry;
        if (!test.bParsed)
            continue;
        EXPECT_EQ(answer.strName, "FSX-1A2B3C4D");
        EXPECT_STREQ(GetPowerStateText(answer.nState), test.pchState) << test.pchEntry;
        EXPECT_EQ(answer.bFound, test.bFound) << test.pchEntry;
        EXPECT_EQ(answer.bSuccess, test.bSuccess) << test.pchEntry;
    }
}

} // namespace
