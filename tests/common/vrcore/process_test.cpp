/*
 * Starts real programs and checks their arguments, output, exit codes and lookup by name, then the
 * lock that keeps a program to one instance, and what is read from the environment and the
 * system's files. Small scripts, a renamed copy of sleep and child processes serve as the
 * programs.
 */
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/process.h"
#include "vrcore/singleinstancelock.h"
#include "vrcore/systeminfo.h"

#include "support/privatesystem.h"

#include <filesystem>

namespace {

struct Programs : support::PrivateSystem {
    /// A script that writes its working folder and its arguments to "<name>.out".
    void WriteRecorder(const std::string& sName) const {
        // The bar after each argument shows where it ends. The record is moved into place when
        // complete, so whoever waits for the file cannot read half of it.
        support::WriteFile(TempPath(sName), "#!/bin/sh\nprintf '%s|' \"$PWD\" \"$@\" >\"$0.new\"\n"
                                            "mv \"$0.new\" \"$0.out\"\n");
        std::filesystem::permissions(TempPath(sName), std::filesystem::perms::owner_all);
    }

    std::string WaitForRecord(const std::string& sName) const {
        EXPECT_TRUE(support::WaitFor([&] { return FileExists(TempPath(sName + ".out")); }));
        return ReadTextFile(TempPath(sName + ".out"));
    }
};

TEST_F(Programs, GetTheirArgumentsUntouchedByAnyShell) {
    WriteRecorder("bin/linux64/my tool");
    // A Windows path finds the Linux program: the slashes are turned, win64 becomes linux64 and
    // .exe is dropped. The program runs in its own folder.
    ASSERT_TRUE(SpawnProcessWithArgString('"' + TempPath("bin\\win64\\my tool.exe") + '"',
                                          "-lang \"pt br\" $HOME;x"));
    EXPECT_EQ(WaitForRecord("bin/linux64/my tool"),
              TempPath("bin/linux64") + "|-lang|pt br|$HOME;x|");

    WriteRecorder("xdg-open");
    // The recorder comes first in the path and takes the place of the real xdg-open. The old path
    // stays behind it, as the script needs mv.
    SetVariable("PATH", TempPath() + ":" + GetEnvironmentVariableAsString("PATH"));
    ASSERT_TRUE(ShellOpen("--a b"));
    // The "./" keeps a name that starts with dashes from being read as an option.
    EXPECT_TRUE(WaitForRecord("xdg-open").ends_with("|./--a b|"));
}

TEST_F(Programs, ThatCannotStartSayWhy) {
    uint32_t unId = 1;
    std::string sError;
    EXPECT_FALSE(SpawnProcess(TempPath("missing"), {}, "", &unId, &sError));
    EXPECT_EQ(unId, 0u);
    EXPECT_EQ(sError, GetSystemErrorString(ENOENT));
    EXPECT_FALSE(CreateProcessFromArgv("", {}, nullptr, &sError));
    EXPECT_EQ(sError, "Invalid Arguments");
    EXPECT_EQ(GetCommandOutput(TempPath("missing"), nullptr, &sError), 2u);
}

TEST_F(Programs, GiveAllTheirOutputAndTheirExitCode) {
    std::string sOutput;
    // More than a pipe usually holds, so the program would block unless its output is read while
    // it runs. The 3 bytes over 100000 are "end" from the error stream.
    EXPECT_EQ(GetCommandOutput("sh -c \"yes | head -c 100000; printf end >&2; exit 5\"", &sOutput),
              5u);
    EXPECT_EQ(sOutput.size(), 100'003u);
}

TEST_F(Programs, AreFoundByNameBehindADeadNamesake) {
    // A name of its own keeps the search, and above all the termination by name, away from other
    // programs of the machine.
    std::filesystem::copy_file("/bin/sleep", TempPath("napper"));
    auto dead = support::StartProgram({TempPath("napper"), "600"});
    auto live = support::StartProgram({TempPath("napper"), "600"});
    EXPECT_EQ(GetParentProcessId(live.Id()), ProcessGetCurrentId());
    ASSERT_TRUE(TerminateProcessById(dead.Id()));
    ASSERT_TRUE(support::WaitFor([&] { return !IsProcessRunning(dead.Id()); }));

    // Case and .exe are ignored by default. The wait allows for a child that has not yet become
    // the new program.
    EXPECT_TRUE(support::WaitFor([] { return IsProcessRunningByName("Napper.exe"); }));
    EXPECT_FALSE(IsProcessRunningByName("Napper", true));
    // The calling process does not count itself.
    EXPECT_FALSE(IsProcessRunningByName(GetExecutableBaseName()));
    EXPECT_TRUE(TerminateProcessesByName("napper.exe"));
    EXPECT_TRUE(live.Wait());
    EXPECT_FALSE(IsProcessRunningByName("napper"));
}

CHILD_PROCESS(OnlyInstance) {
    const CSingleInstanceLock lock("server.exe", true);
    support::TellParent("running");
    support::HearParent();
    return 1;
}

TEST_F(Programs, RunOnceUntilTheFirstDies) {
    auto first = support::StartChild("OnlyInstance");
    ASSERT_TRUE(first.WaitForLine("running"));
    // The exit code 0 shows that the second child ended before the return of 1 at its end.
    EXPECT_EQ(support::StartChild("OnlyInstance").Wait(), 0);
    EXPECT_TRUE(CSingleInstanceLock("server").HandleAlreadyRunning());

    first.Kill();
    // This lock goes at the end of the statement, which leaves it free for the child started next.
    EXPECT_TRUE(CSingleInstanceLock("server.exe").IsOnlyInstance());
    EXPECT_TRUE(support::StartChild("OnlyInstance").WaitForLine("running"));
}

using HostSystem = support::PrivateSystem;

TEST_F(HostSystem, SwitchesAreReadFromTheEnvironment) {
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"YES", true}, {"10x", true}, {"No", false}, {"0", false}, {"on", {}}, {"", {}}};
    for (const auto& [pchValue, bExpected] : cases) {
        SetVariable("SWITCH", pchValue);
        // Trying both defaults tells a value that was understood from one that was not, such as
        // "on", which gives back the default.
        for (const bool bDefault : {false, true})
            EXPECT_EQ(GetEnvironmentVariableAsBool("SWITCH", bDefault),
                      bExpected.value_or(bDefault))
                << pchValue;
    }
}

TEST_F(HostSystem, UsbDevicesAndTheSessionAreSeen) {
    SetVariable("LUMETRA_SYSTEM_ROOT", TempPath());
    support::WriteFile(TempPath("sys/bus/usb/devices/1-2/idVendor"), "0abc\n");
    support::WriteFile(TempPath("sys/bus/usb/devices/1-2/idProduct"), "1f00\n");
    // A product of 0 matches any product of the vendor.
    EXPECT_TRUE(IsUsbDevicePresent(0xABC, 0x1F00) && IsUsbDevicePresent(0xABC, 0));
    EXPECT_FALSE(IsUsbDevicePresent(0xABC, 1) || IsUsbDevicePresent(0x1F00, 0));

    SetVariable("XDG_SESSION_ID", "4");
    EXPECT_FALSE(IsWorkstationLocked());
    for (const bool bRemote : {false, true}) {
        support::WriteFile(TempPath("run/systemd/sessions/4"),
                           "ACTIVE=1\nREMOTE=" + std::to_string(bRemote) + "\n");
        // A session that is active but remote counts as locked.
        EXPECT_EQ(IsWorkstationLocked(), bRemote);
    }
}

} // namespace
