// scripts/run's virtual X display admits only the run's own processes, and a run that is killed,
// or whose runner is, leaves nothing of its system running, its X server included, nor its folder
// or its X socket; nor does it write anything in the home folder.

#include "os/clock.h"
#include "os/slowdown.h"
#include "support/privatefolders.h"
#include "support/stranger.h"
#include "support/waitfor.h"
#include "vrcore/strings.h"

#include <gmock/gmock.h>

#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using support::CStranger;
using testing::HasSubstr;

/// How long a run may take to end once its script has gone.
constexpr os::Duration k_endAllowance = std::chrono::seconds(15) * os::k_nBuildSlowdown;
/// The script checks the build and starts the system before its X display is up.
constexpr os::Duration k_startAllowance = std::chrono::seconds(120) * os::k_nBuildSlowdown;

/// Connects to the X display of the first argument, shows the cookie of the second argument's
/// authority file when there is one, and prints what the server said.
constexpr std::string_view k_svAskTheDisplay = R"(
import socket, struct, sys
cookie = b''
if len(sys.argv) > 2:
    with open(sys.argv[2], 'rb') as authority:
        cookie = authority.read()[-16:]
name = b'MIT-MAGIC-COOKIE-1' if cookie else b''
pad = lambda text: text + b'\0' * (-len(text) % 4)
setup = struct.pack('<cxHHHHxx', b'l', 11, 0, len(name), len(cookie)) + pad(name) + pad(cookie)
try:
    with socket.socket(socket.AF_UNIX) as connection:
        connection.settimeout(10)
        connection.connect('/tmp/.X11-unix/X' + sys.argv[1])
        connection.sendall(setup)
        print({b'\0': 'refused', b'\1': 'admitted'}.get(connection.recv(1), 'asked'))
except OSError as error:
    print('unreachable', error.strerror)
)";

std::string ReadProcFile(const std::string& sPath) {
    std::ifstream file(sPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// The processes whose command line or environment names the folder, with their names.
std::vector<std::string> ProcessesNaming(const std::string& sFolder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string sName = entry.path().filename();
        if (sName.find_first_not_of("0123456789") != std::string::npos ||
            sName == std::to_string(getpid()))
            continue;
        const std::string sProc = entry.path().string();
        if (ReadProcFile(sProc + "/cmdline").find(sFolder) != std::string::npos ||
            ReadProcFile(sProc + "/environ").find(sFolder) != std::string::npos)
            found.push_back(std::string(TrimString(ReadProcFile(sProc + "/comm"))) + "(" + sName +
                            ")");
    }
    return found;
}

class RunScript : public testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is missing (xvfb)";
        // The script builds in the folder of its preset: the one that these tests come from.
        const std::filesystem::path build = support::BuildPath("");
        const std::string sFolder = build.parent_path().filename();
        if (build.parent_path().parent_path() != LUMETRA_SOURCE_ROOT ||
            !sFolder.starts_with("build"))
            GTEST_SKIP() << "The tests were not built in a build folder of the tree";
        m_folders.SetVariable("LUMETRA_PRESET", sFolder == "build" ? "default" : sFolder.substr(6));
        m_folders.SetVariable("DISPLAY", std::nullopt);
        m_folders.SetVariable("WAYLAND_DISPLAY", std::nullopt);
    }

    /// The script, with a program that runs until it is ended.
    support::CChildProcess StartRun(const support::Arguments& program = {"sleep", "600"},
                                    const support::Arguments& options = {}) {
        support::Arguments arguments{"bash", std::string(LUMETRA_SOURCE_ROOT) + "/scripts/run"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("--");
        arguments.insert(arguments.end(), program.begin(), program.end());
        return support::StartProgram(arguments);
    }

    /// The run's private folder, once its X display is up and each of the programs runs.
    std::optional<std::filesystem::path> WaitForRun(const std::vector<std::string>& programs = {
                                                        "trackhub"}) {
        std::optional<std::filesystem::path> folder;
        const bool bUp = support::WaitFor(
            [&] {
                for (const auto& entry : std::filesystem::directory_iterator(m_sRunParent)) {
                    if (entry.path().filename().string().starts_with("lumetra-") &&
                        std::filesystem::file_size(entry.path() / "webdisplay", m_error) > 0)
                        folder = entry.path();
                }
                const std::vector<std::string> running = ProcessesNaming(m_sRunParent);
                return folder && std::ranges::all_of(programs, [&](const std::string& sProgram) {
                           return std::ranges::any_of(running, [&](const std::string& sProcess) {
                               return sProcess.starts_with(sProgram + "(");
                           });
                       });
            },
            k_startAllowance);
        return bUp ? folder : std::nullopt;
    }

    /// Kills the script as a person would, and waits for its system to be gone.
    void KillAndExpectNothingLeft(support::CChildProcess& run,
                                  const std::filesystem::path& folder) {
        run.Kill();
        ExpectNothingLeft(folder);
    }

    void ExpectNothingLeft(const std::filesystem::path& folder) {
        std::vector<std::string> left;
        EXPECT_TRUE(support::WaitFor([&] { return (left = ProcessesNaming(m_sRunParent)).empty(); },
                                     k_endAllowance))
            << "still running: " << JoinStrings(left, " ");
        EXPECT_TRUE(support::WaitFor([&] { return !std::filesystem::exists(folder, m_error); },
                                     k_endAllowance))
            << "the run's folder, with its X server's cookie, is left";
    }

    /// The files under the home folder, which a run leaves as it found it.
    static std::vector<std::string> FilesAtHome() {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::getenv("HOME"), error)) {
            if (!entry.is_directory())
                files.push_back(entry.path());
        }
        return files;
    }

    support::CPrivateFolders m_folders;
    /// Where the script makes its private folder.
    const std::string m_sRunParent = std::getenv("XDG_RUNTIME_DIR");
    std::error_code m_error;
};

TEST_F(RunScript, AKilledRunLeavesNothingRunningAndItsDisplayAdmitsOnlyTheRun) {
    support::CChildProcess run = StartRun();
    const std::optional<std::filesystem::path> folder = WaitForRun();
    ASSERT_TRUE(folder) << "the run did not come up";
    const std::string sDisplay(TrimString(support::ReadFile(*folder / "webdisplay")));
    const std::string sAuthority = *folder / "run" / "xauthority";
    // The X server's socket: one that another server makes there later is another file.
    const std::string sSocket = "/tmp/.X11-unix/X" + sDisplay;
    struct stat socketStatus {};
    ASSERT_EQ(stat(sSocket.c_str(), &socketStatus), 0) << sSocket;
    EXPECT_FALSE(ProcessesNaming(sAuthority).empty()) << "the X server takes its cookies there";

    // The run's own processes show the cookie; nobody else has it.
    const std::string sOwn = support::CChildProcess({.arguments = {"/usr/bin/python3", "-c",
                                                                   std::string(k_svAskTheDisplay),
                                                                   sDisplay, sAuthority}})
                                 .ReadAll();
    EXPECT_THAT(sOwn, HasSubstr("admitted"));
    const std::string sWithout =
        support::CChildProcess(
            {.arguments = {"/usr/bin/python3", "-c", std::string(k_svAskTheDisplay), sDisplay}})
            .ReadAll();
    EXPECT_THAT(sWithout, HasSubstr("refused"));
    std::string sWhyNot;
    if (const std::optional<CStranger> stranger = CStranger::Make(sWhyNot)) {
        EXPECT_THAT(stranger->RunPython(k_svAskTheDisplay, {sDisplay, sAuthority}),
                    HasSubstr("Permission denied"));
        EXPECT_THAT(stranger->RunPython(k_svAskTheDisplay, {sDisplay}), HasSubstr("refused"));
    } else {
        std::cout << "Not asked as another user: " << sWhyNot << "\n";
    }

    KillAndExpectNothingLeft(run, *folder);
    EXPECT_TRUE(support::WaitFor(
        [&] {
            struct stat status {};
            return stat(sSocket.c_str(), &status) != 0 || status.st_ino != socketStatus.st_ino;
        },
        k_endAllowance))
        << "the X server's socket is left: " << sSocket;
}

// The whole system, as the script's default application brings it up: the compositor, the
// dashboard, the web helper with its web processes on the run's X display, and the status app.
TEST_F(RunScript, AKilledRunOfAnApplicationLeavesNothingOfItsWholeSystem) {
#if defined(LUMETRA_THREAD_SANITIZER)
    // That build has the server's and the compositor's programs alone, no web helper.
    GTEST_SKIP() << "The thread sanitizer's build has no web helper to run";
#endif
    m_folders.UseStatusPanel();
    m_folders.UseDashboard();
    m_folders.UseWebHelper();
    support::CChildProcess run = StartRun({"hello_xr", "-g", "Vulkan2"});
    const std::optional<std::filesystem::path> folder =
        WaitForRun({"trackhub", "hello_xr", "scenemixer", "menushell", "webshell", "statuspanel",
                    "WebKitWebProces"});
    ASSERT_TRUE(folder) << "the system did not come up: "
                        << JoinStrings(ProcessesNaming(m_sRunParent), " ");
    KillAndExpectNothingLeft(run, *folder);
    EXPECT_THAT(FilesAtHome(), testing::IsEmpty()) << "caches belong in the run's folder";
}

// The script's runner is killed alone: the program that it ran, and what that started, go too.
TEST_F(RunScript, AKilledRunnerLeavesNothingOfItsProgram) {
    support::CChildProcess run = StartRun({"bash", "-c", "sleep 600 & (sleep 600 &); cat"});
    const std::optional<std::filesystem::path> folder =
        WaitForRun({"trackhub", "runsystem", "sleep", "cat"});
    ASSERT_TRUE(folder) << "the run did not come up: "
                        << JoinStrings(ProcessesNaming(m_sRunParent), " ");
    // By its name, as a person would find it.
    for (const std::string& sProcess : ProcessesNaming(m_sRunParent)) {
        if (sProcess.starts_with("runsystem("))
            kill(std::stoi(sProcess.substr(sProcess.find('(') + 1)), SIGKILL);
    }
    ExpectNothingLeft(*folder);
}

// The room's stations and the controller's cable are stand-ins that the script starts beside the
// system: they end with it, however it ends.
TEST_F(RunScript, AKilledRunLeavesNothingOfItsStationsOrItsControllersCable) {
    support::CChildProcess run = StartRun(
        {"sleep", "600"}, {"--base-stations", "--station-radio", "external", "--controller-cable"});
    const std::optional<std::filesystem::path> folder =
        WaitForRun({"trackhub", "basestations", "headsetradio"});
    ASSERT_TRUE(folder) << "the room and the cable did not come up: "
                        << JoinStrings(ProcessesNaming(m_sRunParent), " ");
    // The controller on the cable is where the kernel lists HID devices, below the run's root.
    EXPECT_TRUE(support::WaitFor([&] {
        return std::filesystem::exists(*folder / "root/sys/class/hidraw/hidraw5/device", m_error);
    }));
    KillAndExpectNothingLeft(run, *folder);
}

} // namespace
