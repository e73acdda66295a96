// On a machine without the programs of scripts/packages-ci.txt, the tests that need one skip at
// once, before they start anything, and name the packages that would let them run.

#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace support;
using testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

/// The programs of scripts/packages-ci.txt, and those that come with them.
const std::set<std::string> k_ciPrograms = {"pulseaudio", "pactl",   "paplay", "parec",
                                            "pacat",      "openbox", "trayer", "xcompmgr"};

class FreshMachine : public testing::Test, protected CPrivateFolders {
protected:
    /// PATH as it is, less those programs: a folder of links to all the others.
    FreshMachine() {
        const fs::path bin = TempPath("bin");
        fs::create_directory(bin);
        const std::string sPath = std::getenv("PATH");
        for (size_t unStart = 0; unStart <= sPath.size();) {
            const size_t unEnd = std::min(sPath.find(':', unStart), sPath.size());
            const fs::path folder = sPath.substr(unStart, unEnd - unStart);
            unStart = unEnd + 1;
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                const fs::path link = bin / entry.path().filename();
                if (!k_ciPrograms.contains(entry.path().filename()) && !fs::exists(link))
                    fs::create_symlink(entry.path(), link, error);
            }
        }
        SetVariable("PATH", bin.string());
    }
};

TEST_F(FreshMachine, TestsThatNeedTheCiPackagesSkipAndNameThem) {
    struct Program_t {
        const char* pchTests;
        const char* pchFilter;
        std::vector<std::string> packages;
    };
    const Program_t k_programs[] = {
        {"tethra_audio_bridge_test", "AudioBridge.*", {"pulseaudio"}},
        {"system_dashboardpage_test", "DashboardPage.*", {"pulseaudio"}},
        {"statuspanel_frametimingremote_test",
         "RemoteFrameTiming.*",
         {"openbox", "xcompmgr", "trayer"}},
        {"statuspanel_traymenu_test", "TrayMenu.*", {"openbox", "xcompmgr", "trayer"}},
    };
    for (const Program_t& program : k_programs) {
        SCOPED_TRACE(program.pchTests);
        CChildProcess tests = StartProgram({BuildPath("testbin/") + program.pchTests,
                                            std::string("--gtest_filter=") + program.pchFilter});
        const std::string sOutput = tests.ReadAll();
        EXPECT_EQ(tests.Wait(), 0) << sOutput;
        EXPECT_THAT(sOutput, HasSubstr("[  PASSED  ] 0 tests.")) << sOutput;
        EXPECT_THAT(sOutput, HasSubstr("[  SKIPPED ]")) << sOutput;
        for (const std::string& sPackage : program.packages)
            EXPECT_THAT(sOutput, HasSubstr("(of the package " + sPackage + ")")) << sOutput;
    }
}

} // namespace
