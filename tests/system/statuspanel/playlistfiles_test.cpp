// A playlist named by a link or a command line that is no file, such as a FIFO that nobody writes
// or a link to an endless device: the status app says so in one line, and goes on as it was.

#include "statuspanelinstance.h"

#include "support/residentmemory.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

using support::PeakResidentKiB;
using support::StatusPanelInstance;

constexpr uint64_t k_ulMostGrowthKiB = 50 << 10;

struct PlaylistPath_t {
    const char* pchName;
    void (*make)(const std::string& sPath);
};

class PlaylistFiles : public StatusPanelInstance,
                      public testing::WithParamInterface<PlaylistPath_t> {};

const PlaylistPath_t k_playlistPaths[] = {
    {"Fifo", [](const std::string& sPath) { ASSERT_EQ(mkfifo(sPath.c_str(), 0600), 0); }},
    {"LinkToAnEndlessDevice",
     [](const std::string& sPath) { std::filesystem::create_symlink("/dev/zero", sPath); }},
};

TEST_P(PlaylistFiles, ThatAreNoFileGiveOneLine) {
    const std::string sPath = m_folders.TempPath("playlist.json");
    GetParam().make(sPath);
    StartFirst();
    // A missing playlist first, so that what the status app sets up for the first link it takes
    // counts before the measure.
    const std::string sMissing = m_folders.TempPath("missing.json");
    ASSERT_EQ(RunToItsEnd({"statuspanel://playlist?filename=" + sMissing}), 157);
    ASSERT_TRUE(WaitForLog("Failed to load playlist " + sMissing));
    const uint64_t ulAtStartKiB = PeakResidentKiB(m_first->Id());

    ASSERT_EQ(RunToItsEnd({"statuspanel://playlist?filename=" + sPath + "&autoplay=true"}), 157);
    const std::string sLine = sPath + " is no regular file; it is not read";
    EXPECT_TRUE(WaitForLog(sLine));
    // It still follows what a second start asks.
    ASSERT_EQ(RunToItsEnd({"statuspanel://open/after"}), 157);
    EXPECT_TRUE(WaitForLog("Forwarded by a second start: statuspanel://open/after"));
    EXPECT_FALSE(m_first->HasExited());
    EXPECT_LT(PeakResidentKiB(m_first->Id()), ulAtStartKiB + k_ulMostGrowthKiB);
    EXPECT_EQ(CountInLog(sLine), 1u);
    EXPECT_EQ(CountInLog("Autoplaying"), 0u);
    EXPECT_EQ(StopFirst(), 0);
}

INSTANTIATE_TEST_SUITE_P(, PlaylistFiles, testing::ValuesIn(k_playlistPaths),
                         [](const auto& info) { return info.param.pchName; });

} // namespace
