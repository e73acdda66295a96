/*
 * Checks when the runtime folder and its client library count as readable by app containers, which
 * on Linux is judged by the permissions for others. One test walks a private runtime through its
 * states: absent, folder alone, then folder and library with varied permissions. The access list
 * is built once and kept, so the override must be in place before the first request.
 */
#include "support/privatesystem.h"
#include "vrcommon/appcontainer/appcontaineraccess.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

/// A runtime of the test's own, which is the registered one. The list is made once a process, so
/// one test asks it.
class AppContainerAccess : public support::PrivateSystem {
protected:
    // Set before anything asks for the list, which keeps the paths it is first made with.
    void SetUp() override { SetVariable("VR_OVERRIDE", TempPath("runtime")); }

    std::string Library() const { return TempPath("runtime/bin/linux64/appcore_x64.so"); }
};

TEST_F(AppContainerAccess, NeedsRepairUntilEveryoneMayReadTheRuntime) {
    const auto list = GetAppContainerAccessList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].sPath, TempPath("runtime"));
    EXPECT_EQ(list[0].eInheritance, EAccessInheritance::FoldersAndFiles);
    EXPECT_EQ(list[1].sPath, Library());
    EXPECT_TRUE(list[1].bExecute);

    // Nothing there yet needs nothing; without the client library only the folder is asked.
    EXPECT_FALSE(AppContainerAccessNeedsRepair());
    fs::create_directories(TempPath("runtime"));
    // Closed to others, so a repair is needed even though the library does not exist yet.
    fs::permissions(TempPath("runtime"), fs::perms::owner_all);
    EXPECT_TRUE(AppContainerAccessNeedsRepair());
    fs::permissions(TempPath("runtime"),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_FALSE(AppContainerAccessNeedsRepair());
    for (const EAppContainerGroup eGroup :
         {EAppContainerGroup::AnyPackage, EAppContainerGroup::AllRestrictedApplicationPackages})
        EXPECT_TRUE(HasAppContainerReadAccess(eGroup, Library()));

    support::WriteFile(Library(), "library");
    // The folder needs both read and execute for others, the library read alone. The second row
    // fails for the missing execute, and the last because a readable library does not help inside
    // a closed folder.
    const struct {
        fs::perms folder, library;
        bool bNeedsRepair;
    } cases[] = {
        {fs::perms::owner_all, fs::perms::owner_read, true},
        {fs::perms::owner_all | fs::perms::others_read, fs::perms::owner_read, true},
        {fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
         fs::perms::owner_read, true},
        {fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
         fs::perms::owner_read | fs::perms::others_read, false},
        {fs::perms::owner_all, fs::perms::owner_read | fs::perms::others_read, true},
    };
    for (const auto& [folder, library, bNeedsRepair] : cases) {
        fs::permissions(TempPath("runtime"), folder);
        fs::permissions(Library(), library);
        EXPECT_EQ(AppContainerAccessNeedsRepair(), bNeedsRepair)
            << static_cast<int>(folder) << " " << static_cast<int>(library);
    }

    // The list stays the one made first, wherever the runtime moves.
    SetVariable("VR_OVERRIDE", TempPath("elsewhere"));
    // The same data pointer shows that the list was not rebuilt after the override changed.
    EXPECT_EQ(GetAppContainerAccessList().data(), list.data());
    EXPECT_EQ(GetAppContainerAccessList()[0].sPath, TempPath("runtime"));
}

} // namespace
