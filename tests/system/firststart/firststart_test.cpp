// What a newcomer sees when the machine is not ready: one line that says what to do, and a failed
// exit, from each program that can be started first.

#include "support/privatesystem.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace support;
using testing::AllOf;
using testing::HasSubstr;

namespace {

// One way to spoil the environment: the variable to set, its bad value, and the texts that the
// error line must then hold.
struct Problem_t {
    const char* pchName;
    std::string sVariable;
    std::string sValue;
    std::vector<std::string> lineHolds;
};

class FirstStart : public PrivateSystem {
protected:
    FirstStart() { WriteFile(TempPath("file"), ""); }

    /// A folder that nobody can make, root included.
    std::string Unmakeable(std::string_view sName) const {
        // The parent is a regular file, so creating anything below it fails whatever the user's
        // rights are.
        return TempPath("file/" + std::string(sName));
    }

    /// Runs the program to its end, and returns its exit code and what it wrote to standard error.
    std::pair<std::optional<int>, std::string> RunForErrors(const std::string& sProgram,
                                                            Arguments arguments = {}) {
        // The order of the redirections matters: standard error first goes where standard output
        // went, to the pipe that is read here, and only then is standard output thrown away. The
        // program becomes $0 and its arguments $@, which keeps blanks in them intact, and exec
        // makes the exit code the program's own.
        arguments.insert(arguments.begin(),
                         {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null", sProgram});
        CChildProcess process = StartProgram(std::move(arguments));
        // Reads to the end before waiting; a child that filled the pipe with nobody reading would
        // never exit.
        std::string sErrors = process.ReadAll();
        return {process.Wait(), std::move(sErrors)};
    }

    void ExpectOneLine(const std::string& sProgram, const std::vector<std::string>& lineHolds,
                       Arguments arguments = {}) {
        SCOPED_TRACE(sProgram);
        const auto [nExitCode, sErrors] = RunForErrors(sProgram, std::move(arguments));
        // Having no exit code at all fails here as well as a code of 0.
        EXPECT_THAT(nExitCode, testing::Optional(testing::Ne(0)));
        EXPECT_EQ(std::ranges::count(sErrors, '\n'), 1) << sErrors;
        for (const std::string& sText : lineHolds)
            EXPECT_THAT(sErrors, HasSubstr(sText));
    }
};

TEST_F(FirstStart, AFolderThatCannotBeWrittenIsNamedWithItsVariable) {
    const Problem_t k_problems[] = {
        {"run", "LUMETRA_RUN_DIR", Unmakeable("run"), {"run folder", "set LUMETRA_RUN_DIR"}},
        {"config", "VR_CONFIG_PATH", Unmakeable("config"), {"config folder", "set VR_CONFIG_PATH"}},
        {"log", "VR_LOG_PATH", Unmakeable("logs"), {"log folder", "set VR_LOG_PATH"}},
    };
    const Arguments k_programs[] = {{RuntimePath("bin/linux64/trackhub")},
                                    {RuntimePath("bin/linux64/scenemixer")},
                                    {RuntimePath("bin/linux64/hubctl"), "--info"},
                                    {BuildPath("bin/runsystem")}};
    for (const Problem_t& problem : k_problems) {
        SCOPED_TRACE(problem.pchName);
        // Copied before the variable is changed. It has to be set already, since a string cannot
        // be made from a null pointer.
        const std::string sKept = std::getenv(problem.sVariable.c_str());
        SetVariable(problem.sVariable, problem.sValue);
        for (const Arguments& program : k_programs) {
            // A fresh copy for each program, to which the bad path is added: the line must name
            // the folder as well as its variable.
            std::vector<std::string> lineHolds = problem.lineHolds;
            lineHolds.push_back(problem.sValue);
            ExpectOneLine(program.front(), lineHolds, {program.begin() + 1, program.end()});
        }
        // Put back, so the next round has just one thing wrong.
        SetVariable(problem.sVariable, sKept);
    }
}

// A stranger's folder where the run folder is looked for, with her system in it or not, is hers:
// root too is refused, and starts nothing there.
TEST_F(FirstStart, AnotherUsersRunFolderIsRefusedWithItsOwnersName) {
    const std::string sFolder = TempPath("strangers");
    std::filesystem::create_directory(sFolder);
    // Open to everybody, so a refusal can only be due to the owner and not to missing rights.
    std::filesystem::permissions(sFolder, std::filesystem::perms::all);
    if (chown(sFolder.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "Only the root can give a folder to another user";
    SetVariable("LUMETRA_RUN_DIR", sFolder);
    for (const Arguments& program : {Arguments{RuntimePath("bin/linux64/hubctl"), "--info"},
                                     Arguments{RuntimePath("bin/linux64/trackhub")},
                                     Arguments{RuntimePath("bin/linux64/scenemixer")}}) {
        ExpectOneLine(program.front(), {"Refusing the run folder " + sFolder, "(65534)"},
                      {program.begin() + 1, program.end()});
    }
    // Nothing may be left behind, not even by a program that gave up later.
    EXPECT_TRUE(std::filesystem::is_empty(sFolder));
}

TEST_F(FirstStart, ScriptsRunSaysWhatTheMachineLacks) {
    const std::string sRunSystem = BuildPath("bin/runsystem");
    {
        SCOPED_TRACE("no Vulkan driver");
        // The Vulkan loader knows its list of driver files under both names, so both have to point
        // to the missing file.
        SetVariable("VK_ICD_FILENAMES", TempPath("missing_icd.json"));
        SetVariable("VK_DRIVER_FILES", TempPath("missing_icd.json"));
        ExpectOneLine(sRunSystem, {"No Vulkan device", "install mesa-vulkan-drivers"});
        // Undone before the next check, which would otherwise stop at Vulkan and never come to the
        // display.
        SetVariable("VK_ICD_FILENAMES", std::nullopt);
        SetVariable("VK_DRIVER_FILES", std::nullopt);
    }
    {
        SCOPED_TRACE("a display that is not there");
        SetVariable("DISPLAY", ":4093");
        ExpectOneLine(sRunSystem, {"(:4093)", "unset DISPLAY"});
        SetVariable("DISPLAY", std::nullopt);
    }
    // The blank after "file" matters: the line has to name the folder by itself, and the picture's
    // whole path, "file/headset.png", would not match.
    ExpectOneLine(sRunSystem, {"picture's folder", TempPath("file ")},
                  {"--picture", Unmakeable("headset.png")});
}

} // namespace
