#include "os/process.h"

#include "support/privatesystem.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace os;
using namespace support;

namespace {

using Process = PrivateSystem;

TEST_F(Process, GetsItsArgumentsFolderAndEnvironmentUnchanged) {
    CChildProcess child({.arguments = {"sh", "-c", "echo \"$0|$X|$(pwd)\"; exit 3", "a \"b\" $c"},
                         .sWorkingFolder = TempPath(),
                         .environment = {{"X", "1 2"}}});
    EXPECT_EQ(child.ReadLine(), "a \"b\" $c|1 2|" + TempPath());
    EXPECT_EQ(child.Wait(), 3);
    EXPECT_TRUE(CProcess::Spawn({.arguments = {TempPath("missing")}}).Error().IsNotFound());
}

TEST_F(Process, IsFoundByNameOnlyInItsOwnSystemAndOnlyWhileItLives) {
    auto ours = StartProgram({"cat"});
    CChildProcess theirs({.arguments = {"cat"}, .environment = {{"LUMETRA_RUN_DIR", TempPath()}}});
    for (CChildProcess* pChild : {&ours, &theirs}) {
        pChild->WriteLine("up");
        ASSERT_TRUE(pChild->WaitForLine("up"));
    }
    EXPECT_THAT(FindProcessesByName("CAT", false), testing::ElementsAre(ours.Id()));
    // As a process id read from a shared block is checked: another system's, or a number that
    // names no process, is not one of ours.
    EXPECT_TRUE(IsProcessOfThisSystem(ours.Id()));
    EXPECT_TRUE(IsProcessOfThisSystem(GetCurrentProcessId()));
    EXPECT_FALSE(IsProcessOfThisSystem(theirs.Id()));
    EXPECT_FALSE(IsProcessOfThisSystem(0));
    EXPECT_FALSE(IsProcessOfThisSystem(1));
    EXPECT_FALSE(IsProcessOfThisSystem(0xFFFFFFF0));

    ours.CloseInput();
    EXPECT_TRUE(WaitFor([&] { return !IsProcessRunning(ours.Id()); })); // A zombie by now.
    EXPECT_THAT(FindProcessesByName("cat"), testing::IsEmpty());
    EXPECT_FALSE(IsProcessOfThisSystem(ours.Id()));
}

TEST_F(Process, AChildThatIsKilledIsWaitedForAtOnceWhetherOrNotItIsStillHeld) {
    for (const bool bHeld : {true, false}) {
        SCOPED_TRACE(bHeld ? "held" : "let go");
        auto child = CProcess::Spawn({.arguments = {"sleep", "600"}});
        ASSERT_TRUE(child);
        const uint32_t unId = child->Id();
        std::optional<CProcess> held;
        if (bHeld)
            held = *std::move(child);
        else
            child = CError(ECHILD);

        // As another program would: by its id, without the object that started it.
        ASSERT_TRUE(CProcess::Open(unId)->Signal(ESignal::Kill));
        // A zombie keeps its entry until its parent waits for it.
        const std::string sEntry = "/proc/" + std::to_string(unId);
        EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(sEntry); })) << "a zombie";
        if (held) {
            EXPECT_TRUE(held->WaitForExit(Duration::zero()));
            EXPECT_EQ(held->ExitStatus(), 128 + SIGKILL) << "its status was lost to the reaper";
        }
    }
}

TEST_F(Process, IsFoundByNameAsSoonAsItsStartReturns) {
    // The start returns while the kernel may still be laying out the child's arguments and
    // environment; a look at once must find it all the same. Many starts make that moment likely.
    constexpr int k_nStarts = 100;
    for (int nStart = 0; nStart < k_nStarts; ++nStart) {
        auto child = CProcess::Spawn({.arguments = {"sleep", "30"}});
        ASSERT_TRUE(child);
        const std::vector<uint32_t> found = FindProcessesByName("sleep");
        EXPECT_THAT(found, testing::Contains(child->Id())) << "start " << nStart;
        ASSERT_TRUE(child->Signal(ESignal::Kill));
        ASSERT_TRUE(child->WaitForExit());
        if (testing::Test::HasFailure())
            break;
    }
}

} // namespace
