#pragma once

#include "os/filedescriptor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

/// Limits for ReadFile, by what a file holds.
/// A kernel attribute or table, a small configuration file of the desktop's.
inline constexpr uint64_t k_ulMaxSmallFileBytes = 1 << 20;
/// Pictures, models, caches, firmware: what a program reads whole into its memory.
inline constexpr uint64_t k_ulMaxDataFileBytes = 256 << 20;

struct FileInfo_t {
    bool bFolder;
    uint64_t ulSize;
    int64_t nCreationTime; ///< Unix seconds; the last write where the file system keeps none.
    int64_t nLastWriteTime;
};

/// The absolute path of something that exists, without links.
CResult<std::string> ResolvePath(const std::string& sPath);

/// Follows links.
CResult<FileInfo_t> GetFileInfo(const std::string& sPath);

/// Reads a regular file, following links, of at most ulMaxBytes. It is opened without blocking, so
/// that a FIFO or a device at the path cannot stall the reader: anything but a regular file fails
/// with ENODEV before a byte is read, and one that holds more than ulMaxBytes with EFBIG, also
/// where the kernel reports no size (/proc) or the file grows meanwhile.
CResult<std::string> ReadFile(const std::string& sPath, uint64_t ulMaxBytes);

/// To the end of a pipe, a socket or a file that is open already.
CResult<std::string> ReadToEnd(const CFileDescriptor& file);

CStatus WriteFile(const std::string& sPath, std::string_view svContent);

/// Writes a file beside the target ("NAME.TID.tmp"), flushes it to disk and renames it over the
/// target. The file is the user's alone: a new one gets 0600, and one that was there keeps what
/// it allowed its owner only. A link stays a link. What is no regular file, there or at the end of
/// the link, is not replaced: "no such device". After a failure all is as it was.
CStatus ReplaceFile(const std::string& sPath, std::string_view svContent);

/// Removes the files that ReplaceFile wrote for the target and whose writers were killed before
/// they renamed them. The file of a writer that lives is left alone. Returns how many were removed.
int RemoveAbandonedReplacements(const std::string& sTarget);

/// Creates the file when missing, for its owner alone; one of the owner's that others could read
/// is made so too. Writes of several processes to it do not overwrite each other.
CResult<CFileDescriptor> OpenForAppending(const std::string& sPath);

/// May be called from a signal handler.
CStatus WriteAll(int nDescriptor, std::string_view svBytes);

CStatus RemoveFile(const std::string& sPath);

/// Replaces the target, also on another file system.
CStatus MoveFile(const std::string& sFrom, const std::string& sTo);

/// Succeeds when the folder is there already.
CStatus CreateFolder(const std::string& sPath);

/// CreateFolders for a folder of the user's own: it is made, or made so, 0700 when it is the
/// user's.
CStatus CreatePrivateFolders(const std::string& sPath);

/// Makes the folders above it that are missing too. The error is that of the first folder that
/// could not be made, which says why: those below it fail only for want of it.
CStatus CreateFolders(const std::string& sPath);

/// The sorted names that match a pattern with "*" and "?", without "." and "..".
CResult<std::vector<std::string>> ListFolder(const std::string& sPath,
                                             const std::string& sPattern = "*");

/// Waits for the exclusive lock on a file or folder, and holds it while the descriptor is open.
CResult<CFileDescriptor> LockPath(const std::string& sPath);

/// Empty on failure.
std::string GetWorkingFolder();
CStatus SetWorkingFolder(const std::string& sPath);

} // namespace os
