/*
 * Checks the walk from a program's path up to the root in search of a subfolder, on a folder tree
 * made for the test.
 */
#include "statuspanel/core/statuspanelpaths.h"

#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(StatusPanelPaths, TheToolsFolderIsTheNearestAncestorsOwn) {
    support::CPrivateFolders folders;
    const std::string sRoot = folders.TempPath("install");
    std::filesystem::create_directories(sRoot + "/tools");
    // A second "tools" deeper down: a search starting from the top would find the wrong one.
    std::filesystem::create_directories(sRoot + "/runtime/bin/tools");
    std::filesystem::create_directories(sRoot + "/runtime/bin/linux64");

    EXPECT_EQ(FindAncestorSubfolder(sRoot + "/runtime/bin/linux64/statuspanel", "tools"),
              sRoot + "/runtime/bin/tools");
    // "runtime" has no "tools" of its own, so its parent's is found.
    EXPECT_EQ(FindAncestorSubfolder(sRoot + "/runtime/statuspanel", "tools"), sRoot + "/tools");
    EXPECT_EQ(FindAncestorSubfolder(sRoot + "/runtime/statuspanel", "no-such-folder"), "");
    // The walk reaches the root itself.
    EXPECT_EQ(FindAncestorSubfolder(sRoot + "/runtime/statuspanel", "proc"), "/proc");
}

} // namespace
