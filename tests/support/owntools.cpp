/*
 * Runs the current test again from a copy of its program, in a folder with its own tools and
 * libraries. In the first process RunBesideOwnTools builds that folder, starts the copy, checks
 * its exit status and returns false; in the copy it finds the variable set and returns true at
 * once. A test therefore calls it first and goes on only when it gives true.
 */
#include "support/owntools.h"

#include "support/childprocess.h"

#include "os/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace support {
namespace {

namespace fs = std::filesystem;

/// Set in the copy, which runs the test itself.
constexpr const char* k_pchInOwnFolder = "LUMETRA_TEST_BESIDE_OWN_TOOLS";

} // namespace

bool RunBesideOwnTools(const CPrivateFolders& folders,
                       std::initializer_list<std::string_view> libraries) {
    if (std::getenv(k_pchInOwnFolder))
        return true;
    const fs::path root = folders.TempPath("own");
    const fs::path bin = root / "bin/linux64";
    fs::create_directories(bin);
    const fs::path program = bin / fs::path(os::GetExecutablePath()).filename();
    fs::copy_file(os::GetExecutablePath(), program);
    // canonical makes the target absolute, since a relative one would be resolved from the link's
    // own folder.
    for (const std::string_view svLibrary : libraries)
        fs::create_symlink(fs::canonical(BuildPath("testbin") + "/" + std::string(svLibrary)),
                           bin / svLibrary);
    fs::copy(BuildPath("testbin/tools"), root / "tools", fs::copy_options::recursive);

    const testing::TestInfo* pTest = testing::UnitTest::GetInstance()->current_test_info();
    // The copy lies elsewhere, and still finds the build's files and the libraries that the
    // program's run path names from beside it.
    os::SpawnOptions_t options{
        .arguments = {program.string(), std::string("--gtest_filter=") + pTest->test_suite_name() +
                                            "." + pTest->name()},
        .environment = {{k_pchInOwnFolder, "1"},
                        {k_pchBuildFolderVariable, BuildPath("")},
                        {"LD_LIBRARY_PATH", RuntimePath("bin/linux64")}},
    };
    CChildProcess copy(std::move(options), CChildProcess::EErrors::ToOutput);
    // Read to the end before waiting, as a child can block on output that nobody takes. An empty
    // status differs from 0 and fails the test too.
    const std::string sOutput = copy.ReadAll(std::chrono::minutes(4));
    const std::optional<int> nStatus = copy.Wait(std::chrono::seconds(30));
    EXPECT_EQ(nStatus, 0) << "the test, run from its own folder, said:\n" << sOutput;
    return false;
}

} // namespace support
