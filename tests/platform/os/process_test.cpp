#include "os/process.h"

#include "support/privatesystem.h"

#include <gmock/gmock.h>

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

    ours.CloseInput();
    EXPECT_TRUE(WaitFor([&] { return !IsProcessRunning(ours.Id()); })); // A zombie by now.
    EXPECT_THAT(FindProcessesByName("cat"), testing::IsEmpty());
}

} // namespace
