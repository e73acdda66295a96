/*
 * Checks how a program's path is turned into a product name through desktop entry files. The first
 * test covers the parsing of an Exec line alone. The second writes entries into two private data
 * folders, points the XDG variables at them and then looks programs up.
 */
#include "deskview/x11/desktopentries.h"

#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using support::CPrivateFolders;

TEST(DesktopEntries, TheProgramIsTheFirstWordOfExecUnquoted) {
    // Leading blanks are skipped and the program ends at the next blank, unless quotes hold it
    // together.
    const struct {
        const char* pchExec;
        const char* pchProgram;
    } k_cases[] = {
        {"/usr/bin/editor %U", "/usr/bin/editor"},
        {"  editor --new-window", "editor"},
        {"\"/opt/My Tools/editor\" %f", "/opt/My Tools/editor"},
        {"editor", "editor"},
        {"", ""},
    };
    for (const auto& test : k_cases)
        EXPECT_EQ(CDesktopEntries::GetProgramOfExec(test.pchExec), test.pchProgram) << test.pchExec;
}

TEST(DesktopEntries, TheUsersOwnEntryNamesTheProgramByPathOrFileName) {
    CPrivateFolders folders;
    const std::string sHomeData = folders.TempPath("home-data");
    const std::string sSystemData = folders.TempPath("system-data");
    // Both variables and all three files are in place before CDesktopEntries is constructed, which
    // takes no folder as an argument.
    folders.SetVariable("XDG_DATA_HOME", sHomeData);
    folders.SetVariable("XDG_DATA_DIRS", sSystemData);
    // The system folder has an entry of the same file name, and this one must win. The program of
    // the action group must not be listed.
    support::WriteFile(sHomeData + "/applications/editor.desktop",
                       "[Desktop Entry]\nName=Home Editor\nExec=/usr/bin/editor %U\n"
                       "[Desktop Action new]\nName=New Window\nExec=/usr/bin/other\n");
    support::WriteFile(sSystemData + "/applications/editor.desktop",
                       "[Desktop Entry]\nName=System Editor\nExec=/usr/bin/editor\n");
    support::WriteFile(sSystemData + "/applications/tools/viewer.desktop",
                       "[Desktop Entry]\nName = Viewer\nTryExec=viewer\nExec=launch-viewer\n");

    const CDesktopEntries entries;
    EXPECT_EQ(entries.FindProductName("/usr/bin/editor"), "Home Editor");
    // TryExec gives a bare name, so a program in any folder matches by its file name. It also
    // takes the place of Exec, which is why launch-viewer finds nothing.
    EXPECT_EQ(entries.FindProductName("/opt/viewer/bin/viewer"), "Viewer");
    EXPECT_EQ(entries.FindProductName("/usr/bin/other"), "");
    EXPECT_EQ(entries.FindProductName("/usr/bin/launch-viewer"), "");
}

} // namespace
