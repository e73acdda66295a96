/*
 * Reads, replaces, lists and locks files, turning errno into a status or result. Whole-file reads
 * share one loop that enforces the byte limit. A replacement is written to a locked file beside
 * the target, flushed, then renamed over it; the lock and an inode check let the cleanup tell a
 * file still being written from one left behind. A move across file systems goes through the same
 * read and replace, and private folders are built on the plain ones.
 */
#include "os/files.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

constexpr mode_t k_newFileMode = 0666;
constexpr mode_t k_newFolderMode = 0777;
/// What the user saves and what the system logs is for nobody else to read.
constexpr mode_t k_privateMode = S_IRWXU;
constexpr mode_t k_privateFileMode = S_IRUSR | S_IWUSR;
constexpr std::string_view k_svReplacementSuffix = ".tmp";

CStatus Check(int nResult) {
    return nResult == 0 ? CStatus() : CError::Last();
}

CResult<CFileDescriptor> Open(const std::string& sPath, int nFlags, mode_t unMode = k_newFileMode) {
    CFileDescriptor file(open(sPath.c_str(), nFlags | O_CLOEXEC, unMode));
    if (!file)
        return CError::Last();
    return file;
}

/// "NAME.TID.tmp".
bool IsReplacementOf(std::string_view svFile, std::string_view svName) {
    // For the name save.dat, save.dat.123.tmp is cut down to .123 and matches. The least size,
    // here 8 + 2 + 4 = 14, demands a dot and one more character, and keeps prefix and suffix from
    // overlapping in the cuts below.
    if (!svFile.starts_with(svName) || !svFile.ends_with(k_svReplacementSuffix) ||
        svFile.size() < svName.size() + 2 + k_svReplacementSuffix.size())
        return false;
    svFile.remove_prefix(svName.size());
    svFile.remove_suffix(k_svReplacementSuffix.size());
    return svFile.front() == '.' &&
           std::ranges::all_of(svFile.substr(1), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Compares device and inode. lstat does not follow a link, so one put at the path does not pass
// for the file it points to.
bool IsSameFile(const CFileDescriptor& file, const std::string& sPath) {
    struct stat opened, named;
    return fstat(file.Get(), &opened) == 0 && lstat(sPath.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

/// The replacement is locked for as long as it is written, which tells a living writer's file
/// from one that a killed writer left (see RemoveAbandonedReplacements).
CResult<CFileDescriptor> CreateReplacement(const std::string& sPath) {
    for (;;) {
        // There is no O_TRUNC here: until the lock is held, the content may belong to another
        // writer. It is cut to nothing only once the lock and the identity check have succeeded.
        auto file = Open(sPath, O_WRONLY | O_CREAT | O_NOFOLLOW, k_privateFileMode);
        if (!file)
            return file.Error();
        if (TEMP_FAILURE_RETRY(flock(file->Get(), LOCK_EX)) != 0)
            return CError::Last();
        // Whoever held the lock before may have removed the file meanwhile.
        if (IsSameFile(*file, sPath))
            return ftruncate(file->Get(), 0) == 0 ? std::move(file) : CError::Last();
    }
}

std::string ResolveLinks(const std::string& sPath) {
    const auto sResolved = ResolvePath(sPath);
    return sResolved ? *sResolved : sPath;
}

CStatus WriteReplacement(const CFileDescriptor& file, const std::string& sTarget,
                         std::string_view svContent) {
    // The target keeps what it allows its owner, and loses what it allowed others.
    if (struct stat target; stat(sTarget.c_str(), &target) == 0)
        fchmod(file.Get(), target.st_mode & k_privateMode);
    if (const CStatus written = WriteAll(file.Get(), svContent); !written)
        return written;
    // Flushed before the caller renames it, so that after a crash the target's name does not lead
    // to content that never reached the disk.
    return Check(fsync(file.Get()));
}

/// The size is a hint: pipes and the kernel's files report none, and a file may grow.
CResult<std::string> ReadUpTo(const CFileDescriptor& file, size_t unSizeHint, uint64_t ulMaxBytes) {
    constexpr size_t k_unSpareRoom = 4096;
    // One byte more than the limit tells a file that holds more.
    const uint64_t ulMostRoom = std::max(ulMaxBytes, ulMaxBytes + 1);
    // With a right hint of 10 the buffer has 11 bytes: once 10 are read, the next read finds the
    // end, and nothing grows. A hint of 0 starts at 1 byte, which grows to 1 * 2 + 4096 = 4098 if
    // the limit allows.
    std::string sContent(std::min<uint64_t>(unSizeHint + 1, ulMostRoom), '\0');
    for (size_t unFilled = 0;;) {
        if (unFilled == sContent.size()) {
            if (unFilled > ulMaxBytes)
                return CError(EFBIG);
            sContent.resize(std::min<uint64_t>(unFilled * 2 + k_unSpareRoom, ulMostRoom));
        }
        const ssize_t nRead = TEMP_FAILURE_RETRY(
            read(file.Get(), sContent.data() + unFilled, sContent.size() - unFilled));
        if (nRead < 0)
            return CError::Last();
        if (nRead == 0) {
            sContent.resize(unFilled);
            return sContent;
        }
        unFilled += nRead;
    }
}

} // namespace

CResult<std::string> ResolvePath(const std::string& sPath) {
    char buffer[PATH_MAX];
    if (!realpath(sPath.c_str(), buffer))
        return CError::Last();
    return std::string(buffer);
}

CResult<FileInfo_t> GetFileInfo(const std::string& sPath) {
    struct statx status;
    if (statx(AT_FDCWD, sPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return CError::Last();
    const auto& created = status.stx_mask & STATX_BTIME ? status.stx_btime : status.stx_mtime;
    return FileInfo_t{S_ISDIR(status.stx_mode), status.stx_size, created.tv_sec,
                      status.stx_mtime.tv_sec};
}

CResult<std::string> ReadFile(const std::string& sPath, uint64_t ulMaxBytes) {
    const auto file = Open(sPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!file)
        return file.Error();
    // Asked of the open descriptor and not of the path, so what is checked is the file that is
    // read.
    struct stat status;
    if (fstat(file->Get(), &status) != 0)
        return CError::Last();
    if (!S_ISREG(status.st_mode))
        return CError(ENODEV);
    if (static_cast<uint64_t>(status.st_size) > ulMaxBytes)
        return CError(EFBIG);
    return ReadUpTo(*file, status.st_size, ulMaxBytes);
}

CResult<std::string> ReadToEnd(const CFileDescriptor& file) {
    struct stat status;
    const size_t unSizeHint = fstat(file.Get(), &status) == 0 ? status.st_size : 0;
    return ReadUpTo(file, unSizeHint, std::numeric_limits<uint64_t>::max());
}

CStatus WriteFile(const std::string& sPath, std::string_view svContent) {
    const auto file = Open(sPath, O_WRONLY | O_CREAT | O_TRUNC);
    return file ? WriteAll(file->Get(), svContent) : file.Error();
}

CStatus ReplaceFile(const std::string& sPath, std::string_view svContent) {
    if (sPath.empty())
        return CError(ENOENT);

    // Working on the resolved path keeps the link and puts the temporary file in the target's own
    // folder, as rename cannot cross file systems. A link that leads nowhere stays unresolved, so
    // the lstat below sees the link itself and refuses it.
    const std::string sTarget = ResolveLinks(sPath);
    // A device, FIFO or socket where the file should be, or at the end of its link, is somebody
    // else's to mend: renamed over, /dev/zero would become the file.
    if (struct stat status; lstat(sTarget.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return CError(ENODEV);
    const std::string sTemporary =
        sTarget + "." + std::to_string(gettid()) + std::string(k_svReplacementSuffix);
    const auto file = CreateReplacement(sTemporary);
    if (!file)
        return file.Error();
    // Renamed while it is locked, so that nobody takes it for abandoned on the way.
    CStatus status = WriteReplacement(*file, sTarget, svContent);
    if (status)
        status = Check(rename(sTemporary.c_str(), sTarget.c_str()));
    if (!status)
        unlink(sTemporary.c_str());
    return status;
}

int RemoveAbandonedReplacements(const std::string& sGivenTarget) {
    const std::string sTarget = ResolveLinks(sGivenTarget);
    const size_t unSlash = sTarget.rfind('/');
    const std::string sFolder = unSlash == std::string::npos ? "." : sTarget.substr(0, unSlash);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    const std::string sName = sTarget.substr(unSlash + 1);
    const auto names = ListFolder(sFolder, "*" + std::string(k_svReplacementSuffix));
    int nRemoved = 0;
    for (const std::string& sEach : names ? *names : std::vector<std::string>()) {
        if (!IsReplacementOf(sEach, sName))
            continue;
        const std::string sPath = sFolder + "/" + sEach;
        const auto file = Open(sPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        // A writer that lives holds its lock until the file has its final name.
        if (!file || flock(file->Get(), LOCK_EX | LOCK_NB) != 0 || !IsSameFile(*file, sPath))
            continue;
        // The lock is still held at the unlink. A writer waiting for it in CreateReplacement then
        // finds that the path no longer names its file, and starts over.
        struct stat status;
        if (fstat(file->Get(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == geteuid() && unlink(sPath.c_str()) == 0)
            ++nRemoved;
    }
    return nRemoved;
}

CResult<CFileDescriptor> OpenForAppending(const std::string& sPath) {
    auto file = Open(sPath, O_WRONLY | O_CREAT | O_APPEND, k_privateFileMode);
    // One made before, open to others, is closed to them now.
    if (struct stat status; file && fstat(file->Get(), &status) == 0 &&
                            status.st_uid == geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)))
        fchmod(file->Get(), status.st_mode & k_privateMode);
    return file;
}

// write may take fewer bytes than it was given, so the rest is offered again until none is left.
// Nothing here allocates, which a signal handler relies on.
CStatus WriteAll(int nDescriptor, std::string_view svBytes) {
    while (!svBytes.empty()) {
        const ssize_t nWritten =
            TEMP_FAILURE_RETRY(write(nDescriptor, svBytes.data(), svBytes.size()));
        if (nWritten < 0)
            return CError::Last();
        svBytes.remove_prefix(nWritten);
    }
    return {};
}

CStatus RemoveFile(const std::string& sPath) {
    return Check(unlink(sPath.c_str()));
}

CStatus MoveFile(const std::string& sFrom, const std::string& sTo) {
    const CStatus renamed = Check(rename(sFrom.c_str(), sTo.c_str()));
    if (renamed.Error().Code() != EXDEV)
        return renamed;

    // The source is removed only once the target is in place, so a failed copy does not cost the
    // source. If the removal fails, both files exist and its error is returned. A folder cannot go
    // this way, as ReadFile refuses it.
    const auto sContent = ReadFile(sFrom, std::numeric_limits<uint64_t>::max());
    const CStatus copied = sContent ? ReplaceFile(sTo, *sContent) : sContent.Error();
    return copied ? RemoveFile(sFrom) : copied;
}

CStatus CreateFolder(const std::string& sPath) {
    // The result of mkdir counts only if no folder is there afterwards, so one that another
    // process makes at the same moment is a success. A plain file at the path leaves EEXIST.
    const CStatus made = Check(mkdir(sPath.c_str(), k_newFolderMode));
    const auto info = GetFileInfo(sPath);
    return info && info->bFolder ? CStatus() : made;
}

CStatus CreatePrivateFolders(const std::string& sPath) {
    const CStatus made = CreateFolders(sPath);
    if (!made)
        return made;
    struct stat status;
    if (stat(sPath.c_str(), &status) != 0)
        return CError::Last();
    // A folder of another user's is not this one's to change.
    if (status.st_uid != geteuid() || (status.st_mode & ACCESSPERMS) == k_privateMode)
        return {};
    return Check(chmod(sPath.c_str(), k_privateMode));
}

CStatus CreateFolders(const std::string& sPath) {
    if (CreateFolder(sPath))
        return {};
    std::optional<CError> firstError;
    // The search starts at index 1, so a leading slash is no folder: /a/b/c tries /a, then /a/b,
    // and the call after the loop makes the whole. A failure does not end the walk, as only the
    // last folder decides.
    for (size_t unEnd = 0; (unEnd = sPath.find('/', unEnd + 1)) != std::string::npos;) {
        if (const CStatus made = CreateFolder(sPath.substr(0, unEnd)); !made && !firstError)
            firstError = made.Error();
    }
    const CStatus made = CreateFolder(sPath);
    return made || !firstError ? made : CStatus(*firstError);
}

CResult<std::vector<std::string>> ListFolder(const std::string& sPath,
                                             const std::string& sPattern) {
    DIR* pFolder = opendir(sPath.c_str());
    if (!pFolder)
        return CError::Last();

    std::vector<std::string> names;
    while (const dirent* pEntry = readdir(pFolder)) {
        const std::string_view svName = pEntry->d_name;
        // Without FNM_PERIOD, * also matches names that begin with a dot.
        if (svName != "." && svName != ".." && fnmatch(sPattern.c_str(), pEntry->d_name, 0) == 0)
            names.emplace_back(svName);
    }
    closedir(pFolder);
    std::ranges::sort(names);
    return names;
}

CResult<CFileDescriptor> LockPath(const std::string& sPath) {
    // Read access is enough for flock, and a folder cannot be opened for writing. The path must
    // exist already, since nothing is created.
    auto file = Open(sPath, O_RDONLY);
    if (file && TEMP_FAILURE_RETRY(flock(file->Get(), LOCK_EX)) != 0)
        return CError::Last();
    return file;
}

std::string GetWorkingFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

CStatus SetWorkingFolder(const std::string& sPath) {
    return Check(chdir(sPath.c_str()));
}

} // namespace os
