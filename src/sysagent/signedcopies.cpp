#include "sysagent/signedcopies.h"

#include "os/names.h"
#include "os/process.h"
#include "sysagent/eventlog.h"
#include "vrcommon/kestrumpesignature/kestrumpesignature.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/registry.h"
#include "vrcore/strings.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char k_szDefaultCommonFolder[] = "/usr/local/lib/lumetra/common";
constexpr int k_nCopyAttempts = 20;
constexpr useconds_t k_unCopyRetryMicroseconds = 100000;
constexpr char k_szStoreKey[] = "HKEY_CURRENT_USER\\Software\\Kestrum\\Quarn\\ActiveProcess";

/// A file as it was read once: what is checked is what is written.
struct LoadedFile_t {
    std::vector<uint8_t> bytes;
    timespec modified;
    mode_t mode;
};

std::optional<LoadedFile_t> ReadWholeFile(int nFile) {
    struct stat status;
    if (fstat(nFile, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    LoadedFile_t file{std::vector<uint8_t>(status.st_size), status.st_mtim,
                      mode_t(status.st_mode & 07777)};
    for (size_t unDone = 0; unDone < file.bytes.size();) {
        const ssize_t nRead =
            pread(nFile, file.bytes.data() + unDone, file.bytes.size() - unDone, off_t(unDone));
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            return std::nullopt;
        unDone += nRead;
    }
    return file;
}

/// Keeps the source open from its check to the end of its copy.
class COpenSource {
public:
    explicit COpenSource(const std::string& sPath)
        : m_nFile(open(sPath.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~COpenSource() {
        if (m_nFile >= 0)
            close(m_nFile);
    }
    COpenSource(const COpenSource&) = delete;
    COpenSource& operator=(const COpenSource&) = delete;

    bool IsOpen() const { return m_nFile >= 0; }
    std::optional<LoadedFile_t> Read() const { return ReadWholeFile(m_nFile); }

private:
    int m_nFile;
};

/// Writes a fresh file beside the destination and renames it over, so that a running program
/// keeps its image and a reader never sees half a file. Keeps the source's time of last write,
/// by which the next start tells that nothing changed.
bool ReplaceFile(const LoadedFile_t& file, const std::string& sDestination) {
    std::string sTemporary =
        JoinPath(StripFilename(sDestination), "." + GetFileName(sDestination) + ".XXXXXX");
    const int nFile = mkostemp(sTemporary.data(), O_CLOEXEC);
    if (nFile < 0)
        return false;
    bool bWritten = fchmod(nFile, file.mode) == 0;
    for (size_t unDone = 0; bWritten && unDone < file.bytes.size();) {
        const ssize_t nWritten =
            write(nFile, file.bytes.data() + unDone, file.bytes.size() - unDone);
        bWritten = nWritten > 0 || (nWritten < 0 && errno == EINTR);
        unDone += std::max<ssize_t>(nWritten, 0);
    }
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_NOW}, file.modified};
    bWritten = bWritten && futimens(nFile, times) == 0 && fsync(nFile) == 0;
    const int nError = errno;
    close(nFile);
    if (bWritten && rename(sTemporary.c_str(), sDestination.c_str()) == 0)
        return true;
    unlink(sTemporary.c_str());
    errno = bWritten ? errno : nError;
    return false;
}

/// Ends the processes that hold the destination open or run it: a rename over it failed, so
/// something may have it in a way that a rename does not pass.
void ReleaseFileLock(const std::string& sDestination) {
    struct stat target;
    if (stat(sDestination.c_str(), &target) != 0)
        return;
    const auto IsTarget = [&](const std::filesystem::path& link) {
        struct stat status;
        return stat(link.c_str(), &status) == 0 && status.st_dev == target.st_dev &&
               status.st_ino == target.st_ino;
    };
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string sName = process.path().filename();
        const int nProcessId = std::atoi(sName.c_str());
        if (nProcessId <= 0 || uint32_t(nProcessId) == os::GetCurrentProcessId())
            continue;
        bool bHolds = IsTarget(process.path() / "exe");
        std::error_code ignored;
        for (const auto& descriptor :
             std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
            if (bHolds)
                break;
            bHolds = IsTarget(descriptor.path());
        }
        if (bHolds)
            kill(nProcessId, SIGKILL);
    }
}

bool CopyFileWithRetry(const LoadedFile_t& file, const std::string& sSource,
                       const std::string& sDestination) {
    ClearReadOnlyAttribute(sDestination);
    for (int nAttempt = 1; !ReplaceFile(file, sDestination); ++nAttempt) {
        if (nAttempt == k_nCopyAttempts)
            return false;
        if (nAttempt == 1)
            ReleaseFileLock(sDestination);
        else
            usleep(k_unCopyRetryMicroseconds);
    }
    ReportServiceEvent(FormatString("Copied '%s' to '%s'", sSource.c_str(), sDestination.c_str()),
                       ServiceEvent_Detail);
    return true;
}

/// Missing counts as the zero time.
timespec ModifiedTime(const std::string& sPath) {
    struct stat status;
    return stat(sPath.c_str(), &status) == 0 ? status.st_mtim : timespec{};
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsRootOnly(const struct stat& status) {
    const bool bOthersMayWrite = status.st_mode & (S_IWGRP | S_IWOTH);
    return status.st_uid == 0 && (!bOthersMayWrite || (status.st_mode & S_ISVTX));
}

} // namespace

bool BGetLumetraCommonPath(std::string& sPath) {
    static const std::string s_sFolder = [] {
        const char* pchFolder = std::getenv("LUMETRA_COMMON_DIR");
        return StripTrailingSlashes(pchFolder && *pchFolder ? pchFolder : k_szDefaultCommonFolder);
    }();
    sPath = s_sFolder;
    return !sPath.empty();
}

bool GetServicePaths(std::string& sServiceExecutable, std::string& sTemporaryExecutable) {
    std::string sCommon;
    if (!BGetLumetraCommonPath(sCommon))
        return false;
    sServiceExecutable = JoinPath(sCommon, os::MapPlatformName("sysagent.exe"));
    sTemporaryExecutable = JoinPath(sCommon, os::MapPlatformName("sysagenttmp.exe"));
    return true;
}

bool IsRootOnlyFolder(const std::string& sFolder) {
    if (sFolder.empty() || sFolder.front() != '/')
        return false;
    struct stat status;
    if (lstat(sFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) || status.st_uid != 0)
        return false;
    for (std::filesystem::path folder(sFolder); folder.has_relative_path();) {
        folder = folder.parent_path();
        if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || !IsRootOnly(status))
            return false;
    }
    return true;
}

std::string GetRuntimeFile(const std::string& sRuntimeRoot, const std::string& sFileName) {
    return os::MapPlatformName(JoinPath3(sRuntimeRoot, "bin\\win64", sFileName));
}

bool CopySignedFile(const std::string& sSource, const std::string& sDestination) {
    const COpenSource source(sSource);
    const auto file = source.IsOpen() ? source.Read() : std::nullopt;
    if (!file) {
        ReportServiceEvent(FormatString("Failed to lock file '%s'", sSource.c_str()),
                           ServiceEvent_Error);
        return false;
    }
    auto bytes = file->bytes;
    if (VerifyImageSignature(bytes) != SignatureResult_Verified) {
        ReportServiceEvent(FormatString("Invalid file signature: '%s'", sSource.c_str()),
                           ServiceEvent_Error);
        return false;
    }
    if (!CopyFileWithRetry(*file, sSource, sDestination)) {
        ReportServiceEvent(
            FormatString("Failed to copy '%s' to '%s'", sSource.c_str(), sDestination.c_str()),
            ServiceEvent_Error);
        return false;
    }
    return true;
}

bool CopyFileIfChanged(const std::string& sFileName, const std::string& sRuntimeRoot) {
    std::string sCommon;
    if (!BGetLumetraCommonPath(sCommon)) {
        ReportLastError("Unable to get Lumetra common path.");
        return false;
    }
    const std::string sSource = GetRuntimeFile(sRuntimeRoot, sFileName);
    const std::string sDestination = JoinPath(sCommon, os::MapPlatformName(sFileName));
    struct stat source;
    if (stat(sSource.c_str(), &source) != 0) {
        ReportLastError(FormatString("GetFileAttributesEx('%s')", sSource.c_str()));
        return false;
    }
    return SameTime(source.st_mtim, ModifiedTime(sDestination)) ||
           CopySignedFile(sSource, sDestination);
}

bool StageServiceUpdate(const std::string& sServiceExecutable,
                        const std::string& sTemporaryExecutable, const std::string& sRuntimeRoot,
                        const std::string& sStorePath) {
    const std::string sSource = GetRuntimeFile(sRuntimeRoot, "sysagent.exe");
    struct stat source;
    if (stat(sSource.c_str(), &source) != 0 ||
        SameTime(source.st_mtim, ModifiedTime(sServiceExecutable)))
        return false;

    const COpenSource opened(sSource);
    const auto file = opened.IsOpen() ? opened.Read() : std::nullopt;
    if (!file)
        return false;
    auto bytes = file->bytes;
    if (VerifyImageSignature(bytes) != SignatureResult_Verified) {
        ReportLastError("Unable to verify signature.", EBADMSG);
        return false;
    }
    std::string sCommon;
    if (!BGetLumetraCommonPath(sCommon)) {
        ReportLastError("Failed to get Lumetra Common path.");
        return false;
    }
    if (!IsDirectory(sCommon) && mkdir(sCommon.c_str(), 0755) != 0) {
        ReportLastError("CreateDirectory");
        return false;
    }
    if (!ReplaceFile(*file, sTemporaryExecutable)) {
        ReportLastError("CopyFile:Tmp");
        return false;
    }
    // Each argument on its own, so that no path can change what is run.
    return static_cast<bool>(os::CProcess::Spawn(
        {.arguments = {sTemporaryExecutable, "/Update", sRuntimeRoot, sStorePath},
         .bDetached = true}));
}

bool SetStoreClientDllPath(const std::string& sStorePath) {
    if (sStorePath.empty()) {
        ReportServiceEvent("Quarn path not set; Quarn is probably not running, crash reporting "
                           "will not be available.",
                           ServiceEvent_Warning);
        return false;
    }
    // The value names a library that root's processes load.
    if (!IsDirectory(sStorePath) || !IsRootOnlyFolder(sStorePath)) {
        ReportServiceEvent("Quarn path was invalid: " + sStorePath, ServiceEvent_Error);
        return false;
    }
    if (!RegistrySetValue(k_szStoreKey, "QuarnClientDll64",
                          JoinPath(sStorePath, os::MapPlatformName("quarnclient64.dll")))) {
        ReportServiceEvent("Unable to set QuarnClientDll64", ServiceEvent_Error);
        return false;
    }
    return true;
}

bool ClearReadOnlyAttribute(const std::string& sPath) {
    struct stat status;
    if (stat(sPath.c_str(), &status) != 0 || (status.st_mode & S_IWUSR))
        return true;
    return chmod(sPath.c_str(), (status.st_mode & 07777) | S_IWUSR) == 0;
}

bool DeleteFolderFiles(const std::string& sFolder) {
    DIR* pFolder = opendir(sFolder.c_str());
    if (!pFolder)
        return false;
    bool bDeleted = true;
    while (const dirent* pEntry = readdir(pFolder)) {
        if (pEntry->d_name[0] == '.')
            continue;
        const std::string sPath = JoinPath(sFolder, pEntry->d_name);
        struct stat status;
        bDeleted = lstat(sPath.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) &&
                   ClearReadOnlyAttribute(sPath) && unlink(sPath.c_str()) == 0;
        if (!bDeleted)
            break;
    }
    closedir(pFolder);
    return bDeleted && rmdir(sFolder.c_str()) == 0;
}
