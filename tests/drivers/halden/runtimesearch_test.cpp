// Where the headset driver looks for the outside maker's runtime when the loader does not find it.

#include "drivers/halden/runtimesearch.h"

#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using namespace support;

namespace {

constexpr char k_pchFile[] = "LibOVRRT64_1.so";

// Points the search at a private root, so the machine's own /opt and /usr/local play no part. What
// Install makes belongs to the user running the tests. The cases that expect a find therefore need
// root, as does the chown in one of them.
class RuntimeSearch : public testing::Test {
public:
    RuntimeSearch() {
        m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", Root());
        std::filesystem::create_directories(Root());
    }

    std::string Root() const { return m_folders.TempPath("root"); }

    /// The file in the folder below the root, with every folder on the way at 0755.
    std::string Install(const std::string& sFolder, mode_t unFileMode = 0644) {
        // Joined as strings, because the path operator would drop the root before a folder that
        // begins with a slash. That slash is required: without it the folder would not lie below
        // the root and the loop below would never reach its end.
        const std::filesystem::path folder = Root() + sFolder;
        std::filesystem::create_directories(folder);
        // Sets the modes outright, since those from create_directories depend on the umask. For
        // /opt/Oculus it visits that folder, then /opt, and stops at the root.
        for (std::filesystem::path at = folder; at != Root(); at = at.parent_path())
            EXPECT_EQ(chmod(at.c_str(), 0755), 0);
        const std::string sFile = (folder / k_pchFile).string();
        WriteFile(sFile, "library");
        EXPECT_EQ(chmod(sFile.c_str(), unFileMode), 0);
        return folder.string();
    }

    CPrivateFolders m_folders;
};

TEST_F(RuntimeSearch, TakesOnlyRootOwnedPrivateInstallFoldersUnderTheFixedPrefixes) {
    const std::string k_pchOpt = "/opt/Oculus/Support/oculus-runtime";
    const std::string k_pchLocal = "/usr/local/Oculus/Support/oculus-runtime";
    struct Case_t {
        const char* pchName;
        std::function<void(RuntimeSearch&)> arrange;
        std::string sFound; ///< Below the root; empty: none.
    };
    // Each case arranges a fresh root and names the folder to be found there.
    const Case_t k_cases[] = {
        {"under /opt", [&](RuntimeSearch& t) { t.Install(k_pchOpt); }, k_pchOpt},
        {"under /usr/local", [&](RuntimeSearch& t) { t.Install(k_pchLocal); }, k_pchLocal},
        {"/opt before /usr/local",
         [&](RuntimeSearch& t) {
             // The folder of lower rank is installed first, so being created earlier does not win.
             t.Install(k_pchLocal);
             t.Install(k_pchOpt);
         },
         k_pchOpt},
        {"folder writable by its group",
         [&](RuntimeSearch& t) { chmod(t.Install(k_pchOpt).c_str(), 0775); }, ""},
        {"a folder on the way writable by others",
         [&](RuntimeSearch& t) {
             t.Install(k_pchOpt);
             // Has to come after Install, which sets every folder on the way back to 0755. The
             // last folder and the file stay in order, so only the parent can cause the refusal.
             chmod((t.Root() + "/opt/Oculus").c_str(), 0757);
         },
         ""},
        {"file writable by others", [&](RuntimeSearch& t) { t.Install(k_pchOpt, 0646); }, ""},
        {"a writable /opt skips to /usr/local",
         [&](RuntimeSearch& t) {
             t.Install(k_pchOpt);
             t.Install(k_pchLocal);
             // Spoils the first prefix alone; the search must go on to the second and not give up.
             chmod((t.Root() + "/opt").c_str(), 0777);
         },
         k_pchLocal},
        {"not owned by root",
         [&](RuntimeSearch& t) {
             const std::string sFolder = t.Install(k_pchOpt);
             // Only the file changes its owner; its folders stay as they were installed.
             EXPECT_EQ(chown((sFolder + "/" + k_pchFile).c_str(), 1000, 1000), 0);
         },
         ""},
        {"linked to a removable stick",
         [&](RuntimeSearch& t) {
             t.Install("/media/stick/Oculus/Support/oculus-runtime");
             std::filesystem::create_directories(t.Root() + "/opt");
             // The target comes first and the link second. The files behind the link have the same
             // modes as in the cases that succeed, so the place it leads to makes the difference.
             std::filesystem::create_directory_symlink(t.Root() + "/media/stick/Oculus",
                                                       t.Root() + "/opt/Oculus");
         },
         ""},
        {"linked to a mount",
         [&](RuntimeSearch& t) {
             t.Install("/mnt/disk/Oculus/Support/oculus-runtime");
             std::filesystem::create_directories(t.Root() + "/usr/local");
             std::filesystem::create_directory_symlink(t.Root() + "/mnt/disk/Oculus",
                                                       t.Root() + "/usr/local/Oculus");
         },
         ""},
        {"only on removable drives",
         [&](RuntimeSearch& t) {
             // Neither fixed prefix exists in this case, so a find could only come from a drive.
             t.Install("/media/stick/Oculus/Support/oculus-runtime");
             t.Install("/run/media/user/stick/Oculus/Support/oculus-runtime");
             t.Install("/mnt/Oculus/Support/oculus-runtime");
         },
         ""},
    };
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        // Clears the files, modes, owners and links of the case before, any of which could change
        // the result of the next.
        std::filesystem::remove_all(Root());
        std::filesystem::create_directories(Root());
        c.arrange(*this);
        // With an empty search path, only the install folders are left to look in.
        const std::optional<std::string> sFound = FindRuntimeFolder("", k_pchFile);
        EXPECT_EQ(sFound, c.sFound.empty() ? std::nullopt : std::optional(Root() + c.sFound));
    }
}

TEST_F(RuntimeSearch, TakesThePathsFoldersInOrderAtColonsBeforeTheInstallFolder) {
    const std::string sFirst = Install("/home/a");
    const std::string sSecond = Install("/home/b");
    const std::string sShared = Install("/home/shared");
    // The library is there, but anyone may write to its folder, so it must be passed over as if it
    // were missing.
    chmod(sShared.c_str(), 0777);
    // Present for all the cases, as the fallback when the path yields nothing.
    const std::string sInstall = Install("/opt/Oculus/Support/oculus-runtime");
    const std::string sEmpty = Root() + "/home/empty";
    std::filesystem::create_directories(sEmpty);
    const struct {
        std::string sPath;
        std::string sFound;
    } k_cases[] = {
        {sFirst + ":" + sSecond, sFirst},
        {sEmpty + "::" + sSecond + ":" + sFirst, sSecond},
        {sShared + ":" + sSecond, sSecond},
        {sEmpty + ":" + sShared, sInstall},
        {sFirst + ";" + sSecond, sInstall}, // One folder of that odd name, which does not exist.
        {"", sInstall},
    };
    // In the second case the first folder has no library and the entry between the two colons is
    // empty. The search goes past both and takes the third entry, although the fourth would do as
    // well.
    for (const auto& c : k_cases)
        EXPECT_EQ(FindRuntimeFolder(c.sPath, k_pchFile), c.sFound) << c.sPath;
}

} // namespace
