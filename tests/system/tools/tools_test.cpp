/*
 * Runs the command line tools hubctl and launchgate as child processes and checks what they print,
 * their exit codes and what they change in the system. One helper runs hubctl to its end, while
 * tests that need a tool to stay alive start it directly and wait for its lines. Since each run is
 * a process of its own, a value that one run writes and the next reads has to be kept outside the
 * tool.
 */
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"

#include <gmock/gmock.h>
#include <regex>

using namespace support;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace {

// Callers pass only the tool's own options: its path is put in front of them here. It returns
// without waiting, so the caller decides whether to read, wait or leave the tool running.
CChildProcess StartTool(const std::string& sName, Arguments arguments) {
    arguments.insert(arguments.begin(), RuntimePath("bin/linux64/" + sName));
    return StartProgram(std::move(arguments));
}

/// Runs it to its end, and returns what it printed.
std::string HubCtl(Arguments arguments, int nExpectedExitCode = 0,
                   os::Duration patience = k_patience) {
    CChildProcess tool = StartTool("hubctl", std::move(arguments));
    // One deadline covers both the reading and the wait, so patience limits the whole run. The
    // wrong exit code is a non-fatal failure, and the caller still gets the output to match.
    const os::CDeadline deadline{patience};
    const std::string sOutput = tool.ReadAll(deadline);
    EXPECT_EQ(tool.Wait(deadline), nExpectedExitCode) << sOutput;
    return sOutput;
}

using HubCtlAlone = StoppedSystem;
using HubCtlOnASystem = RunningSystem;
using LaunchGate = StoppedSystem;

TEST_F(HubCtlAlone, ExplainsItselfAndTimesProperties) {
    EXPECT_THAT(HubCtl({}), AllOf(testing::StartsWith("Options are: --anchortopose --appmanifest "
                                                      "--background --chaperonesetuptest \n"),
                                  Not(HasSubstr("--mailboxcmd"))));
    // The -3 is taken as a command of its own, not as the value of --pollposes, and the run ends
    // with 1.
    EXPECT_EQ(HubCtl({"--pollposes", "-3"}, 1), "Unknown command '-3'\n");
    // Without a system the statistics still print and the run still exits with 0; the error is
    // only in the output.
    EXPECT_THAT(HubCtl({"--stats"}), HasSubstr("\"init_error\" : 121"));
    EXPECT_THAT(HubCtl({"--speedprops"}), AllOf(HasSubstr("Reading 100000 times took"),
                                                Not(HasSubstr("Fail")), Not(HasSubstr("!!!"))));
}

TEST_F(HubCtlAlone, TimesRoundTripsOnAPipeWithoutAnError) {
    // Five hundred round trips, each waiting for another thread to wake: on a loaded machine a
    // minute or more, which the test's own time limit allows.
    constexpr std::chrono::seconds k_roundTripsPatience{100};
    // Each of five successive Data rows must end in a separate 0, so a row ending in 10 or 3
    // breaks the run. Only letters and spaces may stand between a row's line break and the next
    // Data.
    EXPECT_THAT(HubCtl({"--testpipe"}, 0, k_roundTripsPatience),
                testing::ContainsRegex("(Data[ 0-9.]+ 0\n[A-Za-z ]*){5}"));
}

TEST_F(HubCtlOnASystem, DescribesDevicesApplicationsAndModels) {
    EXPECT_THAT(
        HubCtl({"--info"}),
        testing::ContainsRegex("Device 0 - null.* - HMD - .*Device 1 - .* - Controller - "
                               ".*Device 2 - .* - Controller - .*Driver null : 1 displays"));
    // An unknown property is reported with exit code 0, while the next call must exit with 1 and
    // name an error other than 0.
    EXPECT_EQ(HubCtl({"--prop", "0", "1000"}), "err: 0 property: null\n");
    EXPECT_THAT(HubCtl({"--prop", "0", "1"}, 1), Not(HasSubstr("err: 0 ")));
    // The commands after the export still run.
    EXPECT_THAT(
        HubCtl({"--dumpsensorstomaya", "9", "--dumpapps"}, 1),
        AllOf(HasSubstr("Device 9 is not present\n"), HasSubstr("system.generated.hubctl")));
    EXPECT_THAT(HubCtl({"--showmodels", "--dumpapps"}),
                AllOf(HasSubstr("laser_pointer\n"), HasSubstr("system.generated.hubctl : hubctl")));
}

TEST_F(HubCtlOnASystem, FollowsAPoseThatAnotherOneSets) {
    CChildProcess monitor = StartTool("hubctl", {"--pollposes", "2"});
    // The monitor has to print the starting pose before the other run changes it; the later line
    // then shows that a process already polling sees the change. The device's index comes first,
    // then its position.
    ASSERT_TRUE(monitor.WaitForLine("2,0.2,1.4,-0.5,"));
    EXPECT_EQ(HubCtl({"--cmd", "2", "pose", "1", "2", "3"}), "response: ok\n");
    EXPECT_TRUE(monitor.WaitForLine("2,1,2,3,"));

    // Devices that stand apart do not jump.
    CChildProcess rate = StartTool("hubctl", {"--fastposes"});
    // If no line comes, the empty string fails the match instead of an empty optional being read.
    for (int nLine = 0; nLine < 2; ++nLine)
        EXPECT_THAT(rate.ReadLine().value_or(""), HasSubstr(" poses, "));
}

TEST_F(HubCtlOnASystem, AnchorsADeviceAndFindsTheAnchorAgain) {
    EXPECT_EQ(HubCtl({"--getanchor", "99"}, 1), "device pose is not valid\n");
    EXPECT_THAT(HubCtl({"--anchortopose", "no such descriptor"}, 1),
                HasSubstr("GetSpatialAnchorFromDescriptor => "));

    const std::string sCreated = HubCtl({"--getanchor", "2"});
    std::smatch descriptor;
    // The dot stops at the line break, so the group holds just the descriptor. The match points
    // into sCreated, which must therefore outlive it.
    ASSERT_TRUE(std::regex_search(sCreated, descriptor, std::regex("Anchor: (.*)\n"))) << sCreated;
    // This is where device 2 stands at the start, now found by a separate process from the
    // descriptor alone.
    EXPECT_THAT(HubCtl({"--anchortopose", descriptor.str(1)}), HasSubstr(",0.2,1.4,-0.5,"));
}

TEST_F(HubCtlOnASystem, WhatOneWritesTheNextReads) {
    // The write that it could not make is an error, after the others were made.
    EXPECT_EQ(HubCtl({"--set-settings-bool", "a.b", "2", "--set-settings-string", "a.b.c", "x"}, 1),
              "Error setting a.b.c\na.b=1\n");
    // The 2 written above reads back as true. The missing integer adds nothing to the output and
    // does not fail the run.
    EXPECT_EQ(HubCtl({"--settings-bool", "a.b", "--settings-int", "a.missing"}), "a.b=true\n");
    // The reads after a failed write still run; the run still ends as failed.
    EXPECT_EQ(HubCtl({"--set-settings-string", "x.y.z", "v", "--settings-bool", "a.b"}, 1),
              "Error setting x.y.z\na.b=true\n");

    // The 1.7 comes back as the height of device 0, and the 4 as the second side of the play area.
    HubCtl({"--resetroomsetup", "1.7", "0.05", "4"});
    EXPECT_THAT(HubCtl({"--chaperonesetuptest"}), HasSubstr("live play area size: \n\t3, 4\n"));
    EXPECT_TRUE(StartTool("hubctl", {"--pollposes", "0"}).WaitForLine("0,0,1.7,0,"));
}

TEST_F(HubCtlOnASystem, ListsAndChangesOverlaysAndQueuesNotifications) {
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Overlay), vr::VRInitError_None);
    vr::VROverlayHandle_t ulOverlay = vr::k_ulOverlayHandleInvalid;
    ASSERT_EQ(vr::VROverlay()->CreateOverlay("test.panel", "Panel", &ulOverlay),
              vr::VROverlayError_None);
    EXPECT_THAT(HubCtl({"--overlays"}), HasSubstr("'test.panel' -- 'Panel', not_visible"));

    // The tool takes the bit's index, the interface its mask: 5 here becomes 1 << 5, which is 32.
    constexpr uint32_t k_unBit = 5;
    EXPECT_EQ(HubCtl({"--toggle-overlay-flag", "test.panel", std::to_string(k_unBit)}),
              "Set Overlay flag 5 to value 1\n");
    bool bSet = false;
    EXPECT_EQ(vr::VROverlay()->GetOverlayFlag(ulOverlay, vr::VROverlayFlags(1u << k_unBit), &bSet),
              vr::VROverlayError_None);
    EXPECT_TRUE(bSet);
    EXPECT_THAT(HubCtl({"--toggle-overlay-flag", "test.none", "5"}, 1),
                HasSubstr("Error finding overlay test.none"));

    // A notification whose owner cannot be made is a failure, though the commands after it run.
    vr::VROverlayHandle_t ulTaken = vr::k_ulOverlayHandleInvalid;
    // Holding this key makes the tool's own attempt to create its notification overlay fail. It
    // must be given back before the successful run below.
    ASSERT_EQ(vr::VROverlay()->CreateOverlay("hubctl.test.notifications", "Taken", &ulTaken),
              vr::VROverlayError_None);
    EXPECT_THAT(HubCtl({"--notify", "Hello there", "--overlays"}, 1),
                AllOf(HasSubstr("Notification test overlay creation failed: "),
                      HasSubstr("'test.panel' -- 'Panel'")));
    EXPECT_EQ(vr::VROverlay()->DestroyOverlay(ulTaken), vr::VROverlayError_None);

    // It holds its notification's owner for a while.
    CChildProcess notifier = StartTool("hubctl", {"--notify", "Hello there"});
    EXPECT_TRUE(notifier.WaitForLine("Notification \"Hello there\" succeeded"));
    // Looked up from here: another run of the tool may take longer to start than the while
    // lasts on a loaded machine.
    vr::VROverlayHandle_t ulOwner = vr::k_ulOverlayHandleInvalid;
    EXPECT_EQ(vr::VROverlay()->FindOverlay("hubctl.test.notifications", &ulOwner),
              vr::VROverlayError_None);
    vr::VR_ShutdownInternal();
}

TEST_F(LaunchGate, StartsTheSystemAndEndsIt) {
    // No system runs yet, so the request ends with 255; the same command returns 0 further down.
    EXPECT_EQ(StartTool("launchgate", {"-shutdown"}).Wait(), 255);

    // The settings must be in place before launchgate starts, as the log is checked for their
    // copy.
    WriteFile(ConfigPath("lumetra.vrsettings"), R"({"tools": {"kept": 1}})");
    CChildProcess starter = StartTool("launchgate", {});
    ASSERT_TRUE(WaitForLog("launchgate.txt", "Starting Event Polling"));
    // The user's settings are copied as they stand, under one stamp.
    EXPECT_THAT(ReadFile(LogPath("launchgate.txt")),
                AllOf(HasSubstr("User Settings:\n{\n"), HasSubstr("\n      \"kept\" : 1\n")));
    EXPECT_EQ(os::FindProcessesByName("trackhub").size(), 1u);
    EXPECT_THAT(ReadFile(HomePath(".local/share/applications/lumetra-url-handler.desktop")),
                HasSubstr("x-scheme-handler/lumetra"));
    // The starter stays for as long as the system runs, and ends with 0 only after a second
    // launchgate asks for the shutdown.
    EXPECT_FALSE(starter.HasExited());

    EXPECT_EQ(StartTool("launchgate", {"-shutdown"}).Wait(), 0);
    EXPECT_EQ(starter.Wait(), 0);
    // Polled, because trackhub may still be ending when the starter has already exited.
    EXPECT_TRUE(WaitFor([] { return os::FindProcessesByName("trackhub").empty(); }));
}

} // namespace
