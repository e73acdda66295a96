#include "statuspanel/system/frametimingcolumns.h"
#include "statuspanel/system/textformat.h"
#include "statuspanel/system/versioncompare.h"
#include "support/privatesystem.h"
#include "vrcore/files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(VersionCompare, ComparesThreeNumbersInOrder) {
    const struct {
        const char *pchVersion, *pchOther;
        bool bLower;
    } cases[] = {
        {"1.9.0", "1.10.0", true}, // as numbers, not as text
        {"1.10.0", "1.9.0", false},  {"2.0.0", "2.0.0", false},
        {"1.2", "1.3", false},                                     // two parts only
        {"1.2.3.4", "1.2.4", false}, {"1.2.3", "1.2.4beta", true}, // the leading digits of a part
        {"1.x.3", "1.0.4", true},                                  // no digits count as 0
        {"0.9.99", "1.0.0", true},   {"", "1.0.0", false},
    };
    for (const auto& [pchVersion, pchOther, bLower] : cases)
        EXPECT_EQ(IsVersionLower(pchVersion, pchOther), bLower) << pchVersion << " " << pchOther;
}

TEST(TextFormat, DigestIsTwoLowerCaseDigitsPerByteInOrder) {
    std::array<uint8_t, 16> bytes{};
    for (size_t unByte = 0; unByte < bytes.size(); ++unByte)
        bytes[unByte] = static_cast<uint8_t>(unByte * 17 + 10);
    EXPECT_EQ(HexString16(bytes), "0a1b2c3d4e5f708192a3b4c5d6e7f809");
}

TEST(TextFormat, FivePartsJoinFromTheLeft) {
    EXPECT_EQ(JoinPath5("/a", "b/", "c", "d", "e.txt"), "/a/b/c/d/e.txt");
    EXPECT_EQ(JoinPath5("C:", "a", "b", "c", "d", '\\'), "C:\\a\\b\\c\\d");
}

TEST(FrameTimingColumns, EachCurveReadsItsOwnFieldOfTheFrame) {
    const auto columns = GetFrameTimingColumns();
    ASSERT_EQ(columns.size(), 14u);

    // Each field gets a value of its own, so that a column that reads the wrong one shows.
    vr::FrameTiming_t frame{};
    auto* pFields = &frame.flPreSubmitGpuMs;
    for (int nField = 0; &pFields[nField] <= &frame.flCompositorRenderStartMs; ++nField)
        pFields[nField] = static_cast<float>(nField + 1);

    std::set<int32_t> offsets;
    for (const FrameTimingColumn_t& column : columns)
        offsets.insert(column.nFieldOffset);
    EXPECT_EQ(offsets.size(), columns.size());

    EXPECT_STREQ(columns[8].pchName, "Compositor Render Time");
    EXPECT_EQ(ReadFrameTimingColumn(frame, columns[8]), frame.flCompositorRenderCpuMs);
    EXPECT_STREQ(columns[9].pchName, "Compositor Render Start");
    EXPECT_EQ(ReadFrameTimingColumn(frame, columns[9]), frame.flCompositorRenderStartMs);
    EXPECT_EQ(ReadFrameTimingColumn(frame, columns[0]), frame.flPresentCallCpuMs);
    EXPECT_EQ(ReadFrameTimingColumn(frame, columns[13]), frame.flWaitGetPosesCalledMs);
    // The two application GPU curves share their colour, and nothing else.
    EXPECT_EQ(std::tie(columns[4].unRed, columns[4].unGreen, columns[4].unBlue),
              std::tie(columns[5].unRed, columns[5].unGreen, columns[5].unBlue));
    EXPECT_NE(ReadFrameTimingColumn(frame, columns[4]), ReadFrameTimingColumn(frame, columns[5]));
}

using ParentFolders = support::PrivateSystem;

// The tools that the status app looks for above its own folder may lie in any of them, up to "/".
TEST_F(ParentFolders, TheSearchClimbsToTheRootAndSkipsTheStartFolder) {
    support::WriteFile(TempPath("a/b/c.exe"), "");
    support::WriteFile(TempPath("a/b/tools/x"), "");
    EXPECT_EQ(FindFileInParentFolders(TempPath("a/b/c.exe"), "tools"), TempPath("a/b/tools"));
    EXPECT_EQ(FindFileInParentFolders(TempPath("a/b"), "tools"), "");
    EXPECT_EQ(FindFileInParentFolders(TempPath("a/b"), "etc"), "/etc");
    EXPECT_EQ(FindFileInParentFolders(TempPath("missing/c.exe"), "etc"), "");
}

} // namespace
