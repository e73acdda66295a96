#include "os/files.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "trackhub/apps/appconfig.h"
#include "vrcommon/chaperone/chaperonestore.h"
#include "vrcommon/settings/settingsfiles.h"
#include "vrcore/files.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace support;

namespace {

/// A way the system saves something for the user. Save writes the folder's file with a content
/// that says the version, a larger one for a later version, and gives what it reports.
struct Writer_t {
    const char* pchName;
    const char* pchFile;
    std::function<bool(const std::string& sFolder, int nVersion, std::string& sReport)> save;
};

std::string Padding(int nVersion) {
    return std::string(size_t(nVersion) * 20'000, 'x');
}

const Writer_t k_writers[] = {
    {"settings", "settings.vrsettings",
     [](const std::string& sFolder, int nVersion, std::string& sReport) {
         CUserSettingsFile file;
         CSettingsLayer values = file.Load(sFolder + "/settings.vrsettings");
         values.Set("lumetra", "padding", CSettingValue::FromString(Padding(nVersion)));
         return file.Save(values, &sReport);
     }},
    {"play area", "chaperone_info.vrchap",
     [](const std::string& sFolder, int nVersion, std::string& sReport) {
         const CLogCapture log; // The store reports a failed save, and returns nothing.
         CChaperoneStore store;
         store.Init(sFolder);
         for (int n = 0; n < nVersion * 20; ++n)
             store.Put(CChaperoneUniverse(uint64_t(n + 1)));
         sReport = log.Text();
         return !log.Contains("[Chaperone] Unable to save");
     }},
    {"application list", "appconfig.json",
     [](const std::string& sFolder, int nVersion, std::string& sReport) {
         const CLogCapture log;
         const bool bSaved = CAppConfig(sFolder).SaveManifestPaths({Padding(nVersion)});
         sReport = log.Text();
         return bSaved;
     }},
    {"any user file", "file.json",
     [](const std::string& sFolder, int nVersion, std::string& sReport) {
         return WriteStringToFileAtomic(sFolder + "/file.json", Padding(nVersion), &sReport);
     }},
};

enum class EDisk { Full, ReadOnly };

/// Gives this process mounts of its own, unseen by any other.
bool EnterPrivateMounts() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t unUser = geteuid();
        const gid_t unGroup = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !os::WriteFile("/proc/self/setgroups", "deny") ||
            !os::WriteFile("/proc/self/uid_map",
                           std::to_string(unUser) + " " + std::to_string(unUser) + " 1") ||
            !os::WriteFile("/proc/self/gid_map",
                           std::to_string(unGroup) + " " + std::to_string(unGroup) + " 1"))
            return false;
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

/// Fills the folder's file system, which must be a small one, to the last byte.
void FillUp(const std::string& sFolder) {
    const os::CFileDescriptor filler(
        open((sFolder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const std::string sBlock(4096, 'f');
    while (write(filler.Get(), sBlock.data(), sBlock.size()) > 0) {
    }
    while (write(filler.Get(), sBlock.data(), 1) > 0) {
    }
}

struct SpoiltDisk_t {
    const char* pchHow;
    int nError; ///< That writes fail with.
};

/// Makes the folder's disk full or read-only: for real in a mount namespace of its own where
/// the system allows one, else by the nearest failure that it does allow.
std::optional<SpoiltDisk_t> SpoilDisk(const std::string& sFolder, EDisk eDisk, bool bPrivate) {
    if (bPrivate && eDisk == EDisk::Full) {
        FillUp(sFolder);
        return SpoiltDisk_t{"a full tmpfs", ENOSPC};
    }
    if (bPrivate) {
        if (mount(sFolder.c_str(), sFolder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, sFolder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0)
            return std::nullopt;
        return SpoiltDisk_t{"a read-only mount", EROFS};
    }
    if (eDisk == EDisk::Full) {
        // No file may grow at all: the nearest to a full disk without privileges.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{.rlim_cur = 1, .rlim_max = RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) == 0)
            return SpoiltDisk_t{"a file size limit", EFBIG};
    }
    return std::nullopt;
}

/// Arguments: the writer, "full" or "read-only", and the folder. Saves once on a good disk and
/// once on a bad one, and says how the disk was spoilt, whether the second save "failed", whether
/// the old file was "kept", whether the disk's failure was "reported" and whether the folder is
/// "clean".
CHILD_PROCESS(SaveOnBadDisk) {
    const auto writer = std::ranges::find(k_writers, arguments.at(0), &Writer_t::pchName);
    const EDisk eDisk = arguments.at(1) == "full" ? EDisk::Full : EDisk::ReadOnly;
    const std::string& sFolder = arguments.at(2);
    const std::string sFile = sFolder + "/" + writer->pchFile;

    const bool bPrivate =
        EnterPrivateMounts() && mount("tmpfs", sFolder.c_str(), "tmpfs", 0, "size=256k") == 0;
    std::string sReport;
    if (!writer->save(sFolder, 1, sReport))
        return 1;
    const auto sOld = os::ReadFile(sFile, os::k_ulMaxDataFileBytes);
    const auto spoilt = SpoilDisk(sFolder, eDisk, bPrivate);
    if (!spoilt) {
        TellParent("unable");
        return 0;
    }
    TellParent(spoilt->pchHow);

    const bool bSaved = writer->save(sFolder, 2, sReport);
    const auto sNow = os::ReadFile(sFile, os::k_ulMaxDataFileBytes);
    const auto names = os::ListFolder(sFolder, "*.tmp");
    TellParent(bSaved ? "saved" : "failed");
    TellParent(sOld && sNow && *sNow == *sOld ? "kept" : "lost");
    const bool bReported = sReport.find(strerror(spoilt->nError)) != std::string::npos;
    TellParent(bReported ? "reported" : "silent: " + sReport.substr(0, sReport.find('\n')));
    TellParent(names && names->empty() ? "clean" : "litter");
    return 0;
}

class BadDisk : public PrivateSystem, public testing::WithParamInterface<EDisk> {};

TEST_P(BadDisk, FailsEachSaveClearlyAndKeepsTheOldFileWhole) {
    const char* pchDisk = GetParam() == EDisk::Full ? "full" : "read-only";
    for (const Writer_t& writer : k_writers) {
        SCOPED_TRACE(writer.pchName);
        const std::string sFolder = TempPath(writer.pchName);
        ASSERT_TRUE(os::CreateFolder(sFolder));
        auto child = StartChild("SaveOnBadDisk", {writer.pchName, pchDisk, sFolder});
        const auto sHow = child.ReadLine();
        if (sHow == "unable")
            GTEST_SKIP() << "This system allows no " << pchDisk << " disk of a test's own";
        std::vector<std::string> outcome;
        while (auto sLine = child.ReadLine())
            outcome.push_back(*std::move(sLine));
        SCOPED_TRACE(sHow.value_or("no disk"));
        EXPECT_EQ(outcome, (std::vector<std::string>{"failed", "kept", "reported", "clean"}));
        EXPECT_EQ(child.Wait(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(, BadDisk, testing::Values(EDisk::Full, EDisk::ReadOnly),
                         [](const auto& info) {
                             return info.param == EDisk::Full ? "Full" : "ReadOnly";
                         });

} // namespace
