#include "vrcore/files.h"

#include "os/files.h"
#include "os/folders.h"
#include "os/library.h"
#include "os/process.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <mutex>

namespace {

/// A path with a zero byte in it names no file, rather than the one that its beginning names.
std::string ToNative(std::string_view svPath) {
    return svPath.find('\0') == std::string_view::npos ? FixPathSlashes(svPath) : "";
}

std::string ReadOrEmpty(std::string_view svPath, uint64_t ulMaxBytes = k_ulMaxDataFileBytes) {
    return ReadFileLimited(svPath, ulMaxBytes).value_or("");
}

std::string DescribeSize(uint64_t ulBytes) {
    constexpr uint64_t k_ulMebibyte = 1 << 20;
    return ulBytes % k_ulMebibyte == 0
               ? FormatString("%llu MiB", static_cast<unsigned long long>(ulBytes / k_ulMebibyte))
               : FormatString("%llu bytes", static_cast<unsigned long long>(ulBytes));
}

EFileReadError ToReadError(const os::CError& error) {
    switch (error.Code()) {
    case ENOENT:
    case ENOTDIR:
        return EFileReadError::Missing;
    case ENODEV:
    case EISDIR:
        return EFileReadError::NotAFile;
    case EFBIG:
        return EFileReadError::TooLarge;
    default:
        return EFileReadError::Unreadable;
    }
}

/// A refused file is logged once until it is read again: a process that meets the same FIFO at
/// each of its reads says so once. The paths are kept as hashes in a fixed ring, since this code
/// lives in libraries that are unloaded, and what they leave on the heap is lost.
void LogRefusal(const std::string& sPath, EFileReadError eError, uint64_t ulMaxBytes) {
    static std::mutex s_mutex;
    static std::array<size_t, 32> s_refusedPaths{};
    static size_t s_unNextSlot = 0;
    const bool bRefused = eError == EFileReadError::NotAFile || eError == EFileReadError::TooLarge;
    const size_t unHash = std::max<size_t>(std::hash<std::string>()(sPath), 1);
    {
        std::scoped_lock lock(s_mutex);
        const auto found = std::ranges::find(s_refusedPaths, unHash);
        if (!bRefused) {
            if (found != s_refusedPaths.end())
                *found = 0;
            return;
        }
        if (found != s_refusedPaths.end())
            return;
        s_refusedPaths[s_unNextSlot++ % s_refusedPaths.size()] = unHash;
    }
    if (eError == EFileReadError::NotAFile) {
        LogWithLevel(LogLevel_Error, "%s is no regular file; it is not read\n", sPath.c_str());
    } else {
        LogWithLevel(LogLevel_Error, "%s is larger than %s; it is not read\n", sPath.c_str(),
                     DescribeSize(ulMaxBytes).c_str());
    }
}

} // namespace

bool FileExists(std::string_view svPath) {
    return static_cast<bool>(os::GetFileInfo(ToNative(svPath)));
}

bool IsDirectory(std::string_view svPath) {
    const auto info = os::GetFileInfo(ToNative(svPath));
    return info && info->bFolder;
}

bool CreateDirectoryUTF8(std::string_view svPath) {
    return static_cast<bool>(os::CreateFolder(ToNative(svPath)));
}

bool CreateDirectoryRecursive(std::string_view svPath) {
    return static_cast<bool>(os::CreateFolders(ToNative(svPath)));
}

bool DeleteFileUTF8(std::string_view svPath) {
    return static_cast<bool>(os::RemoveFile(ToNative(svPath)));
}

bool DeleteFileForce(std::string_view svPath) {
    const os::CStatus status = os::RemoveFile(ToNative(svPath));
    return status || status.Error().IsNotFound();
}

bool MoveFileReplace(std::string_view svFrom, std::string_view svTo) {
    return static_cast<bool>(os::MoveFile(ToNative(svFrom), ToNative(svTo)));
}

bool CopyFileReplace(std::string_view svFrom, std::string_view svTo) {
    const auto sContent = os::ReadFile(ToNative(svFrom), std::numeric_limits<uint64_t>::max());
    return sContent && WriteStringToFileAtomic(svTo, *sContent);
}

std::string KeepFileAside(std::string_view svPath) {
    const std::string sPath = ToNative(svPath);
    std::string sKeptPath = sPath + ".bad";
    for (int nNumber = 2; FileExists(sKeptPath); ++nNumber)
        sKeptPath = FormatString("%s.%d.bad", sPath.c_str(), nNumber);
    return MoveFileReplace(sPath, sKeptPath) ? sKeptPath : "";
}

std::string KeepDamagedFileAside(std::string_view svPath) {
    std::string sKeptPath = KeepFileAside(svPath);
    if (sKeptPath.empty())
        LogWithLevel(LogLevel_Error, "Unable to keep \"%s\" aside\n", std::string(svPath).c_str());
    else
        LogWithLevel(LogLevel_Warning, "It is kept as \"%s\"\n", sKeptPath.c_str());
    return sKeptPath;
}

int64_t GetFileSizeUtf8(std::string_view svPath) {
    const auto info = os::GetFileInfo(ToNative(svPath));
    return info && !info->bFolder ? static_cast<int64_t>(info->ulSize) : -1;
}

uint32_t GetFileModifiedTime(std::string_view svPath, int64_t* pnModified) {
    const auto info = os::GetFileInfo(ToNative(svPath));
    if (info && pnModified)
        *pnModified = info->nLastWriteTime;
    return info.Error().Code();
}

std::optional<std::string> ReadFileLimited(std::string_view svPath, uint64_t ulMaxBytes,
                                           EFileReadError* peError) {
    const std::string sPath = ToNative(svPath);
    auto content = os::ReadFile(sPath, ulMaxBytes);
    const EFileReadError eError = content ? EFileReadError::None : ToReadError(content.Error());
    if (peError)
        *peError = eError;
    LogRefusal(sPath, eError, ulMaxBytes);
    if (!content)
        return std::nullopt;
    return *std::move(content);
}

std::vector<uint8_t> ReadFileBytes(std::string_view svPath, uint64_t ulMaxBytes) {
    const std::string sContent = ReadOrEmpty(svPath, ulMaxBytes);
    return {sContent.begin(), sContent.end()};
}

uint32_t ReadFileToBuffer(std::string_view svPath, void* pBuffer, uint32_t unBufferSize) {
    int64_t nSize = GetFileSizeUtf8(svPath);
    if (pBuffer && nSize <= unBufferSize) {
        const std::string sContent = ReadOrEmpty(svPath);
        nSize = std::ssize(sContent);
        if (nSize <= unBufferSize)
            std::ranges::copy(sContent, static_cast<char*>(pBuffer));
    }
    return std::in_range<uint32_t>(nSize) ? nSize : 0;
}

std::string ReadTextFile(std::string_view svPath, uint64_t ulMaxBytes) {
    return TryReadTextFile(svPath, ulMaxBytes).value_or("");
}

std::optional<std::string> TryReadTextFile(std::string_view svPath, uint64_t ulMaxBytes,
                                           EFileReadError* peError) {
    const auto sContent = ReadFileLimited(svPath, ulMaxBytes, peError);
    if (!sContent)
        return std::nullopt;

    constexpr std::string_view k_svByteOrderMark = "\xEF\xBB\xBF";
    std::string_view svText = *sContent;
    if (svText.starts_with(k_svByteOrderMark))
        svText.remove_prefix(k_svByteOrderMark.size());
    return StringReplaceAll(svText, "\r\n", "\n");
}

bool WriteStringToFile(std::string_view svPath, std::string_view svContent) {
    return static_cast<bool>(os::WriteFile(ToNative(svPath), svContent));
}

bool WriteStringToFileAtomic(std::string_view svPath, std::string_view svContent,
                             std::string* psReason) {
    const os::CStatus written = os::ReplaceFile(ToNative(svPath), svContent);
    if (!written && psReason)
        *psReason = written.Error().Text();
    return static_cast<bool>(written);
}

int RemoveAbandonedSaves(std::string_view svPath) {
    return os::RemoveAbandonedReplacements(ToNative(svPath));
}

std::string FindFileInParentFolders(std::string_view svStartPath, std::string_view svName) {
    std::string sFolder = ToNative(svStartPath);
    if (!FileExists(sFolder))
        return {};

    while (sFolder.find(GetPathSeparator()) != std::string::npos) {
        sFolder = StripFilename(sFolder);
        if (std::string sPath = JoinPath(sFolder + GetPathSeparator(), svName); FileExists(sPath))
            return sPath;
    }
    return {};
}

std::string GetExecutablePath() {
    return os::GetExecutablePath();
}

std::string GetExecutableBaseName() {
    return StripExtension(GetFileName(GetExecutablePath()));
}

std::string GetThisModulePath() {
    return os::GetThisModulePath();
}

std::string GetWorkingDirectory() {
    return os::GetWorkingFolder();
}

bool ChangeWorkingDirectory(std::string_view svPath) {
    return static_cast<bool>(os::SetWorkingFolder(ToNative(svPath)));
}

std::string GetUserDocumentsPath() {
    const std::string sFolder = os::GetDocumentsFolder();
    return CreateDirectoryRecursive(sFolder) ? sFolder : "";
}

CDirIterator::CDirIterator(std::string_view svFolder, std::string_view svPattern)
    : m_sFolder(ToNative(svFolder)) {
    if (auto names = os::ListFolder(m_sFolder, std::string(svPattern == "*.*" ? "*" : svPattern))) {
        m_names = *std::move(names);
        m_bValid = true;
    }
}

bool CDirIterator::Next() {
    while (m_unNext < m_names.size()) {
        std::string& sName = m_names[m_unNext++];
        if (const auto info = os::GetFileInfo(JoinPath(m_sFolder, sName))) {
            m_current = {std::move(sName), info->bFolder, info->ulSize, info->nCreationTime,
                         info->nLastWriteTime};
            return true;
        }
    }
    return false;
}
