#pragma once

#include "os/files.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files and folders. Backslashes in a path count as separators. Failure shows in the result and is
// never logged, but for a file that ReadFileLimited refuses or KeepDamagedFileAside moves.

/// Limits for a file read whole, by what it holds; see os/files.h for the others.
/// Settings, manifests, bindings, playlists: what a person or a program writes as a document.
inline constexpr uint64_t k_ulMaxDocumentBytes = 16 << 20;
using os::k_ulMaxDataFileBytes;
using os::k_ulMaxSmallFileBytes;

/// Why ReadFileLimited gave nothing.
enum class EFileReadError {
    None,
    Missing,
    Unreadable,
    NotAFile, ///< A folder, a FIFO, a device or a socket.
    TooLarge,
};

/// True for a folder too.
bool FileExists(std::string_view svPath);
bool IsDirectory(std::string_view svPath);

/// True when the folder exists afterwards.
bool CreateDirectoryUTF8(std::string_view svPath);
bool CreateDirectoryRecursive(std::string_view svPath);

bool DeleteFileUTF8(std::string_view svPath);

/// True when the file is gone afterwards, also when it never existed.
bool DeleteFileForce(std::string_view svPath);

bool MoveFileReplace(std::string_view svFrom, std::string_view svTo);
bool CopyFileReplace(std::string_view svFrom, std::string_view svTo);

/// Renames a damaged file to a free name ending in ".bad", so that no later save destroys it.
/// Returns the new path, empty on failure.
std::string KeepFileAside(std::string_view svPath);

/// KeepFileAside, with a line that says where the file is kept, or that it could not be moved.
std::string KeepDamagedFileAside(std::string_view svPath);

/// In bytes; -1 when there is no such file.
int64_t GetFileSizeUtf8(std::string_view svPath);

/// Returns 0 and the time of the last write in Unix seconds, or the system's error code.
uint32_t GetFileModifiedTime(std::string_view svPath, int64_t* pnModified);

/// Every whole file that the system reads is read here. It is opened without blocking, so that a
/// FIFO or a device at the path never stalls the reader, and only a regular file is read; a link to
/// one is followed, since a user's own files may be links. A file that is no regular file, or that
/// holds more than ulMaxBytes, is refused with one line in the log that names it; a missing or
/// unreadable one shows only in peError.
std::optional<std::string> ReadFileLimited(std::string_view svPath, uint64_t ulMaxBytes,
                                           EFileReadError* peError = nullptr);

/// Empty when the file cannot be read.
std::vector<uint8_t> ReadFileBytes(std::string_view svPath,
                                   uint64_t ulMaxBytes = k_ulMaxDataFileBytes);

/// Returns the file's size, 0 on failure. The buffer is filled only when the whole file fits.
uint32_t ReadFileToBuffer(std::string_view svPath, void* pBuffer, uint32_t unBufferSize);

/// Drops a byte-order mark and turns CR LF into LF. Empty when the file cannot be read.
std::string ReadTextFile(std::string_view svPath, uint64_t ulMaxBytes = k_ulMaxDocumentBytes);

/// The same, for callers that must tell an empty file from one that cannot be read.
std::optional<std::string> TryReadTextFile(std::string_view svPath,
                                           uint64_t ulMaxBytes = k_ulMaxDocumentBytes,
                                           EFileReadError* peError = nullptr);

/// These write the bytes as they are, text or not.
bool WriteStringToFile(std::string_view svPath, std::string_view svContent);

/// Readers, and a crash at any moment, find either the old content or the new. For user data.
/// On failure, psReason gets the system's words for why, such as a full or read-only disk.
bool WriteStringToFileAtomic(std::string_view svPath, std::string_view svContent,
                             std::string* psReason = nullptr);

/// Removes what saves of the file that were killed on their way left beside it; saves that go on
/// keep theirs. For a program's start, before it reads the file. Returns how many were removed.
int RemoveAbandonedSaves(std::string_view svPath);

/// Looks for svName in each folder above svStartPath, nearest first. Empty when it is in none.
std::string FindFileInParentFolders(std::string_view svStartPath, std::string_view svName);

std::string GetExecutablePath();

/// Without folder and extension.
std::string GetExecutableBaseName();

/// The program or library that this code is linked into.
std::string GetThisModulePath();

std::string GetWorkingDirectory();
bool ChangeWorkingDirectory(std::string_view svPath);

/// Created when missing; empty on failure.
std::string GetUserDocumentsPath();

/// Walks the entries of a folder that match a pattern with "*" and "?", in the order of their
/// names.
///
///     for (CDirIterator entry(sFolder, "*.json"); entry.Next();)
///         Load(JoinPath(sFolder, entry.GetName()));
class CDirIterator {
public:
    explicit CDirIterator(std::string_view svFolder, std::string_view svPattern = "*");

    /// Whether the folder could be read.
    bool IsValid() const { return m_bValid; }

    /// Moves to the first entry, then to each further one. False when none is left.
    bool Next();

    const std::string& GetName() const { return m_current.sName; }
    bool IsDirectory() const { return m_current.bDirectory; }
    uint64_t GetSize() const { return m_current.ulSize; }

    /// In Unix seconds.
    int64_t GetCreationTime() const { return m_current.nCreationTime; }
    int64_t GetLastWriteTime() const { return m_current.nLastWriteTime; }

private:
    struct Entry_t {
        std::string sName;
        bool bDirectory = false;
        uint64_t ulSize = 0;
        int64_t nCreationTime = 0;
        int64_t nLastWriteTime = 0;
    };

    std::string m_sFolder;
    std::vector<std::string> m_names;
    size_t m_unNext = 0;
    bool m_bValid = false;
    Entry_t m_current;
};
