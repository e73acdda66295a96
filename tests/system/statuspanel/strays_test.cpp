// A status app started by hand on a machine where a system has gone ends what that system left
// behind, of its own user and run folder only, and then starts a system of its own: a process of
// another run folder, or of another user in this one, runs on. A server that runs without ever
// answering is given the time that a starting one needs, and then ended as well.

#include "statuspanelinstance.h"

#include "os/process.h"
#include "support/sleeprunner.h"
#include "support/stranger.h"
#include "support/waitfor.h"
#include "vrcore/process.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace support;
namespace fs = std::filesystem;

constexpr int k_nKilled = 128 + 9;

class Strays : public StatusPanelInstance {
protected:
    /// A process under a program's name that only waits, as what a gone system left may; with a
    /// run folder, of the system that runs there.
    CChildProcess StartLeftover(const char* pchName,
                                std::optional<std::string> sRunFolder = std::nullopt) const {
        const fs::path program =
            fs::path(m_folders.TempPath(sRunFolder ? "other" : "own")) / pchName;
        fs::create_directories(program.parent_path());
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        os::SpawnOptions_t options{.arguments = {program.string(), "600"}};
        if (sRunFolder)
            options.environment.emplace_back("LUMETRA_RUN_DIR", *sRunFolder);
        CChildProcess leftover(std::move(options));
        // Found by its name once its program runs.
        EXPECT_TRUE(WaitFor([&] {
            return os::GetProcessExecutablePath(leftover.Id())
                .ends_with(std::string("/") + pchName);
        }));
        return leftover;
    }

    /// Started by hand, as from a terminal: it looks for strays first.
    void StartByHand() { m_first.emplace(StartProgram({RuntimePath("bin/linux64/statuspanel")})); }

    /// Once the status app has looked, and started the system of its own that it then needs.
    void WaitUntilSwept() {
        EXPECT_TRUE(WaitForLog("TerminateZombieProcesses()"));
        EXPECT_TRUE(WaitForLog("VR_Init successful")) << "the status app started no system";
    }
};

TEST_F(Strays, WhatAGoneSystemLeftIsEndedAndAnotherSystemsProcessRunsOn) {
    CChildProcess dashboard = StartLeftover("menushell");
    CChildProcess helper = StartLeftover("webshell");
    CChildProcess compositor = StartLeftover("scenemixer");
    CChildProcess server = StartLeftover("trackhub");
    CChildProcess otherSystems = StartLeftover("scenemixer", m_folders.TempPath("otherrun"));

    StartByHand();
    WaitUntilSwept();
    EXPECT_EQ(CountInLog("The server has not answered for 10 s"), 1u);
    for (const char* pchName : {"menushell", "webshell", "scenemixer", "trackhub"})
        EXPECT_TRUE(WaitForLog("TerminateZombieProcesses() - Terminating '" + std::string(pchName) +
                               ".exe'"));
    for (CChildProcess* pLeftover : {&dashboard, &helper, &compositor, &server})
        EXPECT_EQ(pLeftover->Wait(), k_nKilled);
    EXPECT_FALSE(otherSystems.HasExited()) << "a process of another run folder was ended";
}

TEST_F(Strays, ASystemWhoseServerAnswersIsNoStrayAndTheAppJoinsIt) {
    std::optional<SleepRunner_t> run = StartSleepRunner();
    ASSERT_TRUE(run);

    StartByHand();
    WaitUntilSwept();
    EXPECT_EQ(CountInLog("TerminateZombieProcesses() - The server answers: its system is no stray"),
              1u);
    EXPECT_EQ(CountInLog("TerminateZombieProcesses() - Terminating"), 0u);
    EXPECT_FALSE(run->runner.HasExited()) << "the runner was ended";
    EXPECT_EQ(os::FindProcessesByName("trackhub"), std::vector<uint32_t>{run->unServer})
        << "the status app ended the server or started one of its own";
}

/// Whether the process has that file mapped.
bool Maps(uint32_t unProcess, const std::string& sFile) {
    std::ifstream maps("/proc/" + std::to_string(unProcess) + "/maps");
    std::string sLine;
    while (std::getline(maps, sLine)) {
        if (sLine.find(sFile) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(Strays, TheBlocksOfADeadServerGoWhileTheProcessesOfItsSystemStillMapThem) {
    // The runner and its program go on without the server: neither is a stray.
    std::optional<SleepRunner_t> run = StartSleepRunner();
    ASSERT_TRUE(run);
    CChildProcess& runner = run->runner;
    const uint32_t unServer = run->unServer;
    ASSERT_TRUE(os::CProcess::Open(unServer)->Signal(os::ESignal::Kill));
    ASSERT_TRUE(WaitFor([&] { return !fs::exists("/proc/" + std::to_string(unServer)); }));
    ASSERT_TRUE(std::ranges::any_of(m_folders.ServerBlockFiles(unServer), [&](const auto& sBlock) {
        return Maps(runner.Id(), sBlock);
    })) << "the runner holds no block of its dead server";

    StartByHand();
    WaitUntilSwept();
    std::vector<std::string> left;
    EXPECT_TRUE(WaitFor([&] { return (left = m_folders.ServerBlockFiles(unServer)).empty(); }))
        << left.size() << " blocks of the dead server stay, the first " << left.front();
    EXPECT_FALSE(runner.HasExited()) << "the runner was ended";
    EXPECT_FALSE(os::FindProcessesByName("sleep").empty()) << "the runner's program was ended";
    // The status app's own system keeps its blocks.
    const std::vector<uint32_t> servers = os::FindProcessesByName("trackhub");
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_FALSE(m_folders.ServerBlockFiles(servers.front()).empty());
}

using StraysOfAStranger = WithStranger<Strays>;

TEST_F(StraysOfAStranger, AnotherUsersProcessInOurRunFolderRunsOn) {
    CChildProcess ours = StartLeftover("scenemixer");
    // The root may read every process; another user's is the stranger's whatever its folder.
    CChildProcess theirs = m_stranger->RunProgramNamed("scenemixer");
    uint32_t unTheirs = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            const auto unCandidate =
                static_cast<uint32_t>(std::strtoul(entry.path().filename().c_str(), nullptr, 10));
            if (unCandidate != 0 && GetParentProcessId(unCandidate) == theirs.Id() &&
                os::GetProcessExecutablePath(unCandidate).ends_with("/scenemixer"))
                unTheirs = unCandidate;
        }
        return unTheirs != 0;
    })) << "the stranger's process did not start";

    StartByHand();
    WaitUntilSwept();
    EXPECT_TRUE(WaitForLog("TerminateZombieProcesses() - Terminating 'scenemixer.exe'"));
    EXPECT_EQ(ours.Wait(), k_nKilled);
    EXPECT_FALSE(theirs.HasExited()) << "the stranger's process was ended";
    // Ended here, so that the stranger can be removed.
    ASSERT_TRUE(os::CProcess::Open(unTheirs)->Signal(os::ESignal::Kill));
    EXPECT_TRUE(theirs.Wait().has_value());
}

} // namespace
