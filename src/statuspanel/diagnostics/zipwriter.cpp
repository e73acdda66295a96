#include "zipwriter.h"

#include "deflater.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

/// Keeps a pipe whose reader has gone from ending the process: while it lives, SIGPIPE is held
/// back for this thread, and one that a failed write raised is taken away again.
class CPipeSignalGuard {
public:
    CPipeSignalGuard() {
        sigemptyset(&m_pipeSignal);
        sigaddset(&m_pipeSignal, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_bPendingBefore = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipeSignal, &m_previousMask);
    }
    ~CPipeSignalGuard() {
        sigset_t pending;
        sigpending(&pending);
        if (!m_bPendingBefore && sigismember(&pending, SIGPIPE) == 1) {
            const timespec noWait{};
            sigtimedwait(&m_pipeSignal, nullptr, &noWait);
        }
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    }
    CPipeSignalGuard(const CPipeSignalGuard&) = delete;
    CPipeSignalGuard& operator=(const CPipeSignalGuard&) = delete;

private:
    sigset_t m_pipeSignal{};
    sigset_t m_previousMask{};
    bool m_bPendingBefore = false;
};

int32_t g_nLastResult = ZipResult_Ok;

int32_t Answer(int32_t nResult) {
    g_nLastResult = nResult;
    return nResult;
}

constexpr size_t k_unIoBufferSize = 16384;
constexpr size_t k_unNameArgumentMax = 520;
constexpr size_t k_unNameMax = 259;

constexpr uint32_t k_unLocalHeaderSignature = 0x04034B50;
constexpr uint32_t k_unCentralHeaderSignature = 0x02014B50;
constexpr uint32_t k_unEndRecordSignature = 0x06054B50;
constexpr uint32_t k_unDataDescriptorSignature = 0x08074B50;
constexpr uint16_t k_usVersionMadeBy = 0x0B17;
constexpr uint16_t k_usVersionNeeded = 20;
constexpr uint16_t k_usMethodStored = 0;
constexpr uint16_t k_usMethodDeflated = 8;
constexpr uint16_t k_usFlagMaximumCompression = 2;
constexpr uint16_t k_usFlagDataDescriptor = 8;
constexpr uint16_t k_usTimestampFieldId = 0x5455;
// Modification, access and creation times follow.
constexpr uint8_t k_unTimestampFlags = 7;
constexpr uint16_t k_usLocalExtraLength = 17;
constexpr uint16_t k_usCentralExtraLength = 9;
constexpr uint32_t k_unUnknownSize = 0xFFFFFFFF;

// External attributes: the DOS bits in the low byte, the Unix mode in the high half.
constexpr uint32_t k_unDosReadOnly = 0x01;
constexpr uint32_t k_unDosHidden = 0x02;
constexpr uint32_t k_unDosDirectory = 0x10;
constexpr uint32_t k_unUnixDirectory = 0x4100u << 16;
constexpr uint32_t k_unUnixFile = 0x8100u << 16;
constexpr uint32_t k_unUnixOwnerWrite = 0x0080u << 16;
constexpr uint32_t k_unUnixOwnerExecute = 0x0040u << 16;
constexpr uint32_t k_unAttributesOfData = 0x80000000;
constexpr uint32_t k_unAttributesOfFolder = 0x41C00010;

// Names whose data is compressed already.
constexpr std::array<const char*, 8> k_storedSuffixes{".Z",   ".zip", ".zoo", ".arc",
                                                      ".lzh", ".arj", ".gz",  ".tgz"};

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t unValue = n;
        for (int nBit = 0; nBit < 8; ++nBit)
            unValue = (unValue & 1) ? 0xEDB88320u ^ (unValue >> 1) : unValue >> 1;
        table[n] = unValue;
    }
    return table;
}

/// The ZIP CRC-32 of the bytes, continued from unCrc (0 to start).
uint32_t UpdateCrc(uint32_t unCrc, const uint8_t* pData, size_t unLength) {
    static const std::array<uint32_t, 256> s_table = MakeCrcTable();
    unCrc = ~unCrc;
    for (size_t n = 0; n < unLength; ++n)
        unCrc = s_table[(unCrc ^ pData[n]) & 0xFF] ^ (unCrc >> 8);
    return ~unCrc;
}

struct Times_t {
    uint32_t unDosTimestamp;
    uint32_t unModified, unAccessed, unCreated;
};

uint32_t DosTimestamp(const std::tm& local) {
    const int nYear = std::clamp(local.tm_year + 1900, 1980, 2107);
    const uint32_t unDate =
        static_cast<uint32_t>(((nYear - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    const uint32_t unTime =
        static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return (unDate << 16) | unTime;
}

/// Now: the local calendar time as the DOS stamp, and read as local standard time for the Unix
/// times, with years before 1970 and after 2037 moved to that range's ends.
Times_t TimesOfNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::tm standard = local;
    standard.tm_isdst = 0;
    if (standard.tm_year < 70) {
        standard.tm_year = 70;
        standard.tm_mon = 0;
        standard.tm_mday = 1;
    } else if (standard.tm_year > 137) {
        standard.tm_year = 137;
        standard.tm_mon = 11;
        standard.tm_mday = 31;
    }
    const auto unUnix = static_cast<uint32_t>(std::mktime(&standard));
    return {DosTimestamp(local), unUnix, unUnix, unUnix};
}

Times_t TimesOfFile(const struct stat& status) {
    std::tm local{};
    localtime_r(&status.st_mtime, &local);
    return {DosTimestamp(local), static_cast<uint32_t>(status.st_mtime),
            static_cast<uint32_t>(status.st_atime), static_cast<uint32_t>(status.st_ctime)};
}

uint32_t AttributesOfFile(const struct stat& status, const std::string& sPath) {
    const bool bDirectory = S_ISDIR(status.st_mode);
    const bool bReadOnly = (status.st_mode & S_IWUSR) == 0;
    const size_t unSlash = sPath.find_last_of('/');
    const bool bHidden = sPath.compare(unSlash == std::string::npos ? 0 : unSlash + 1, 1, ".") == 0;
    uint32_t unAttributes = bDirectory ? k_unDosDirectory | k_unUnixDirectory : k_unUnixFile;
    if (bReadOnly)
        unAttributes |= k_unDosReadOnly;
    else
        unAttributes |= k_unUnixOwnerWrite;
    if (bHidden)
        unAttributes |= k_unDosHidden;
    if (!bDirectory && (status.st_mode & S_IXUSR))
        unAttributes |= k_unUnixOwnerExecute;
    return unAttributes;
}

bool HasStoredSuffix(const std::string& sName) {
    const size_t unDot = sName.find_last_of('.');
    if (unDot == std::string::npos)
        return false;
    const std::string sSuffix = sName.substr(unDot);
    return std::any_of(k_storedSuffixes.begin(), k_storedSuffixes.end(),
                       [&](const char* pch) { return strcasecmp(sSuffix.c_str(), pch) == 0; });
}

/// Little-endian fields of a header, in order.
class CRecord {
public:
    CRecord& U16(uint32_t unValue) {
        m_bytes.push_back(static_cast<uint8_t>(unValue));
        m_bytes.push_back(static_cast<uint8_t>(unValue >> 8));
        return *this;
    }
    CRecord& U32(uint32_t unValue) { return U16(unValue & 0xFFFF).U16(unValue >> 16); }
    CRecord& U8(uint8_t unValue) {
        m_bytes.push_back(unValue);
        return *this;
    }
    CRecord& Bytes(const std::string& s) {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

/// The fields that the local and the central header of one entry share.
struct EntryHeader_t {
    uint16_t usFlags = k_usFlagDataDescriptor;
    uint16_t usLocalFlags = k_usFlagDataDescriptor;
    uint16_t usMethod = k_usMethodDeflated;
    Times_t times{};
    uint32_t unCrc = 0;
    uint32_t unCompressedSize = 0;
    uint32_t unUncompressedSize = 0;
    uint32_t unExternalAttributes = 0;
    uint32_t unLocalHeaderOffset = 0;
    std::string sName;

    CRecord Local() const {
        CRecord record;
        record.U32(k_unLocalHeaderSignature).U16(k_usVersionNeeded).U16(usLocalFlags);
        record.U16(usMethod).U32(times.unDosTimestamp).U32(unCrc).U32(unCompressedSize);
        record.U32(unUncompressedSize).U16(static_cast<uint32_t>(sName.size()));
        record.U16(k_usLocalExtraLength).Bytes(sName);
        record.U16(k_usTimestampFieldId).U16(13).U8(k_unTimestampFlags);
        record.U32(times.unModified).U32(times.unAccessed).U32(times.unCreated);
        return record;
    }

    CRecord Central() const {
        CRecord record;
        record.U32(k_unCentralHeaderSignature).U16(k_usVersionMadeBy).U16(k_usVersionNeeded);
        record.U16(usFlags).U16(usMethod).U32(times.unDosTimestamp).U32(unCrc);
        record.U32(unCompressedSize).U32(unUncompressedSize);
        record.U16(static_cast<uint32_t>(sName.size())).U16(k_usCentralExtraLength);
        record.U16(0).U16(0).U16(0).U32(unExternalAttributes).U32(unLocalHeaderOffset);
        record.Bytes(sName);
        record.U16(k_usTimestampFieldId).U16(5).U8(k_unTimestampFlags).U32(times.unModified);
        return record;
    }
};

/// Where an entry's bytes come from.
struct Source_t {
    int nDescriptor = -1;
    bool bOwnsDescriptor = false;
    bool bRegularFile = false;
    const uint8_t* pMemory = nullptr;
    size_t unMemoryLength = 0;
    uint64_t ulPosition = 0;
    // -1 while unknown.
    int64_t lAnnouncedSize = -1;
    uint64_t ulBytesRead = 0;
    uint32_t unCrc = 0;
    bool bReadFailed = false;

    ~Source_t() {
        if (bOwnsDescriptor && nDescriptor >= 0)
            close(nDescriptor);
    }

    /// Fills the span from the source; 0 at its end.
    std::ptrdiff_t Read(std::span<uint8_t> buffer) {
        std::ptrdiff_t nRead = 0;
        if (pMemory) {
            nRead = static_cast<std::ptrdiff_t>(
                std::min<uint64_t>(buffer.size(), unMemoryLength - ulPosition));
            std::memcpy(buffer.data(), pMemory + ulPosition, static_cast<size_t>(nRead));
        } else if (nDescriptor >= 0) {
            do {
                nRead = bRegularFile ? pread(nDescriptor, buffer.data(), buffer.size(),
                                             static_cast<off_t>(ulPosition))
                                     : read(nDescriptor, buffer.data(), buffer.size());
            } while (nRead < 0 && errno == EINTR);
            if (nRead < 0) {
                bReadFailed = true;
                return -1;
            }
        }
        ulPosition += static_cast<uint64_t>(nRead);
        ulBytesRead += static_cast<uint64_t>(nRead);
        unCrc = UpdateCrc(unCrc, buffer.data(), static_cast<size_t>(nRead));
        return nRead;
    }
};

} // namespace

/// One archive being written.
class CZipWriter {
public:
    ~CZipWriter() {
        if (m_pOwnedMapping)
            munmap(m_pOwnedMapping, m_unCapacity);
        if (m_nDescriptor >= 0)
            close(m_nDescriptor);
    }

    int32_t OpenMemory(void* pBuffer, uint32_t unCapacity) {
        if (unCapacity == 0)
            return ZipResult_MemorySize;
        m_unCapacity = unCapacity;
        if (!pBuffer) {
            void* pMapping = mmap(nullptr, unCapacity, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (pMapping == MAP_FAILED)
                return ZipResult_NoMemory;
            m_pOwnedMapping = pMapping;
            pBuffer = pMapping;
        }
        m_pMemory = static_cast<uint8_t*>(pBuffer);
        m_bCanSeek = true;
        return ZipResult_Ok;
    }

    int32_t OpenFileName(const char* pchPath) {
        m_nDescriptor = open(pchPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_nDescriptor < 0)
            return ZipResult_OpenFile;
        m_bCanSeek = true;
        return ZipResult_Ok;
    }

    int32_t OpenHandle(int nDescriptor) {
        m_nDescriptor = fcntl(nDescriptor, F_DUPFD_CLOEXEC, 0);
        if (m_nDescriptor < 0)
            return ZipResult_DuplicateHandle;
        struct stat status {};
        if (fstat(m_nDescriptor, &status) == 0 && S_ISREG(status.st_mode)) {
            const off_t lPosition = lseek(m_nDescriptor, 0, SEEK_CUR);
            m_bCanSeek = lPosition >= 0;
            m_ulBaseOffset = m_bCanSeek ? static_cast<uint64_t>(lPosition) : 0;
        }
        return ZipResult_Ok;
    }

    int32_t AddEntry(const char* pchName, const void* pSource, uint32_t unLength, int32_t nMode) {
        if (m_nStickyError != ZipResult_Ok)
            return ZipResult_Failed;
        if (m_bFinished)
            return ZipResult_Ended;
        if (!pchName || pchName[0] == '\0')
            return ZipResult_Args;

        EntryHeader_t header;
        header.sName.assign(pchName, strnlen(pchName, k_unNameArgumentMax));
        header.sName.resize(std::min(header.sName.size(), k_unNameMax));
        std::replace(header.sName.begin(), header.sName.end(), '\\', '/');
        const bool bFolder = nMode == ZipMode_Folder;
        if (bFolder && header.sName.back() != '/' && header.sName.size() < k_unNameMax)
            header.sName.push_back('/');
        const bool bStored = bFolder || HasStoredSuffix(header.sName);
        header.usMethod = bStored ? k_usMethodStored : k_usMethodDeflated;

        Source_t source;
        if (const int32_t nOpened = OpenSource(source, header, pSource, unLength, nMode);
            nOpened != ZipResult_Ok)
            return nOpened;

        const uint64_t ulEntryStart = m_ulPosition;
        header.unLocalHeaderOffset = static_cast<uint32_t>(m_ulBaseOffset + ulEntryStart);
        header.unUncompressedSize = source.lAnnouncedSize < 0
                                        ? k_unUnknownSize
                                        : static_cast<uint32_t>(source.lAnnouncedSize);
        header.unCompressedSize =
            bStored && source.lAnnouncedSize >= 0 ? header.unUncompressedSize : 0;
        const uint32_t unAnnouncedCompressed = header.unCompressedSize;
        const uint16_t usAnnouncedMethod = header.usMethod;
        if (!Write(header.Local().Get()))
            return DropEntry(ulEntryStart, ZipResult_Write);

        const uint64_t ulDataStart = m_ulPosition;
        bool bDataWritten = true;
        if (!bFolder)
            bDataWritten = bStored ? CopyStored(source) : CopyDeflated(source);
        if (!bDataWritten || source.bReadFailed)
            return DropEntry(ulEntryStart, ZipResult_Write);

        header.unCrc = source.unCrc;
        header.unCompressedSize = static_cast<uint32_t>(m_ulPosition - ulDataStart);
        header.unUncompressedSize = static_cast<uint32_t>(source.ulBytesRead);
        const int32_t nCompleted =
            CompleteHeader(header, ulEntryStart, usAnnouncedMethod, unAnnouncedCompressed);
        if (nCompleted != ZipResult_Ok)
            return DropEntry(ulEntryStart, nCompleted);
        m_entries.push_back(std::move(header));
        return ZipResult_Ok;
    }

    /// The central directory and the end record, once.
    int32_t Finish() {
        if (m_bFinished)
            return m_nFinishResult;
        m_bFinished = true;
        const uint64_t ulDirectoryStart = m_ulPosition;
        m_nFinishResult = ZipResult_Ok;
        for (const EntryHeader_t& header : m_entries) {
            if (!Write(header.Central().Get())) {
                m_nFinishResult = ZipResult_Write;
                return m_nFinishResult;
            }
        }
        const auto unEntries = static_cast<uint32_t>(m_entries.size());
        CRecord end;
        end.U32(k_unEndRecordSignature).U16(0).U16(0).U16(unEntries).U16(unEntries);
        end.U32(static_cast<uint32_t>(m_ulPosition - ulDirectoryStart));
        end.U32(static_cast<uint32_t>(m_ulBaseOffset + ulDirectoryStart)).U16(0);
        if (!Write(end.Get()))
            m_nFinishResult = ZipResult_Write;
        return m_nFinishResult;
    }

    bool IsMemory() const { return m_pMemory != nullptr; }
    uint8_t* Memory() const { return m_pMemory; }
    uint64_t Length() const { return m_ulLength; }

private:
    int32_t OpenSource(Source_t& source, EntryHeader_t& header, const void* pSource,
                       uint32_t unLength, int32_t nMode) {
        switch (nMode) {
        case ZipMode_Memory:
            if (!pSource || unLength == 0)
                return ZipResult_Args;
            source.pMemory = static_cast<const uint8_t*>(pSource);
            source.unMemoryLength = unLength;
            source.lAnnouncedSize = unLength;
            header.unExternalAttributes = k_unAttributesOfData;
            header.times = TimesOfNow();
            return ZipResult_Ok;
        case ZipMode_Folder:
            source.lAnnouncedSize = 0;
            header.unExternalAttributes = k_unAttributesOfFolder;
            header.times = TimesOfNow();
            return ZipResult_Ok;
        case ZipMode_FileName: {
            if (!pSource)
                return ZipResult_Args;
            const char* pchPath = static_cast<const char*>(pSource);
            source.nDescriptor = open(pchPath, O_RDONLY | O_CLOEXEC);
            if (source.nDescriptor < 0)
                return ZipResult_OpenFile;
            source.bOwnsDescriptor = true;
            return DescribeDescriptor(source, header, pchPath, 0);
        }
        case ZipMode_Handle:
            if (!pSource)
                return ZipResult_Args;
            source.nDescriptor = *static_cast<const int*>(pSource);
            return DescribeDescriptor(source, header, {}, unLength);
        default:
            return ZipResult_Args;
        }
    }

    static int32_t DescribeDescriptor(Source_t& source, EntryHeader_t& header,
                                      const std::string& sPath, uint32_t unLength) {
        struct stat status {};
        if (fstat(source.nDescriptor, &status) != 0)
            return ZipResult_OpenFile;
        source.bRegularFile = S_ISREG(status.st_mode);
        if (source.bRegularFile) {
            source.lAnnouncedSize = status.st_size;
            header.unExternalAttributes = AttributesOfFile(status, sPath);
            header.times = TimesOfFile(status);
        } else {
            source.lAnnouncedSize = unLength == 0 ? -1 : unLength;
            header.unExternalAttributes = k_unAttributesOfData;
            header.times = TimesOfNow();
        }
        return ZipResult_Ok;
    }

    bool CopyStored(Source_t& source) {
        for (;;) {
            const std::ptrdiff_t nRead = source.Read(m_ioBuffer);
            if (nRead < 0)
                return false;
            if (nRead == 0)
                return true;
            if (!Write(std::span<const uint8_t>(m_ioBuffer.data(), static_cast<size_t>(nRead))))
                return false;
        }
    }

    bool CopyDeflated(Source_t& source) {
        return m_deflater.Compress([&](std::span<uint8_t> buffer) { return source.Read(buffer); },
                                   [&](std::span<const uint8_t> bytes) { return Write(bytes); });
    }

    int32_t CompleteHeader(EntryHeader_t& header, uint64_t ulEntryStart, uint16_t usAnnouncedMethod,
                           uint32_t unAnnouncedCompressed) {
        if (m_bCanSeek) {
            header.usFlags = header.usMethod == k_usMethodDeflated ? k_usFlagMaximumCompression : 0;
            header.usLocalFlags = header.usFlags;
            const uint64_t ulEnd = m_ulPosition;
            if (!Seek(ulEntryStart))
                return ZipResult_Seek;
            if (!Write(header.Local().Get()))
                return ZipResult_Write;
            return Seek(ulEnd) ? ZipResult_Ok : ZipResult_Seek;
        }
        // The local header went out already: what it announced has to hold.
        if (header.usMethod != usAnnouncedMethod ||
            (header.usMethod == k_usMethodStored && unAnnouncedCompressed != 0 &&
             header.unCompressedSize != unAnnouncedCompressed))
            return ZipResult_NoChange;
        CRecord descriptor;
        descriptor.U32(k_unDataDescriptorSignature).U32(header.unCrc);
        descriptor.U32(header.unCompressedSize).U32(header.unUncompressedSize);
        return Write(descriptor.Get()) ? ZipResult_Ok : ZipResult_Write;
    }

    /// A failed entry is left out: a memory archive drops its partial bytes, so that what is
    /// finished later is still readable. Output errors stay for every later addition.
    int32_t DropEntry(uint64_t ulEntryStart, int32_t nResult) {
        if (IsMemory()) {
            m_ulPosition = ulEntryStart;
            m_ulLength = std::min(m_ulLength, ulEntryStart);
        }
        if (m_nStickyError == ZipResult_Ok)
            m_nStickyError = nResult;
        return m_nStickyError;
    }

    bool Write(std::span<const uint8_t> bytes) {
        if (IsMemory()) {
            // A memory archive keeps its last byte free.
            if (m_ulPosition + bytes.size() >= m_unCapacity) {
                if (m_nStickyError == ZipResult_Ok)
                    m_nStickyError = ZipResult_MemorySize;
                return false;
            }
            if (!bytes.empty())
                std::memcpy(m_pMemory + m_ulPosition, bytes.data(), bytes.size());
        } else if (m_nDescriptor >= 0) {
            const CPipeSignalGuard pipeSignal;
            size_t unDone = 0;
            while (unDone < bytes.size()) {
                const ssize_t nWritten =
                    write(m_nDescriptor, bytes.data() + unDone, bytes.size() - unDone);
                if (nWritten < 0 && errno == EINTR)
                    continue;
                if (nWritten <= 0) {
                    if (m_nStickyError == ZipResult_Ok)
                        m_nStickyError = ZipResult_Write;
                    return false;
                }
                unDone += static_cast<size_t>(nWritten);
            }
        } else {
            m_nStickyError = ZipResult_NotInitialised;
            return false;
        }
        m_ulPosition += bytes.size();
        m_ulLength = std::max(m_ulLength, m_ulPosition);
        return true;
    }

    bool Seek(uint64_t ulPosition) {
        if (IsMemory()) {
            if (ulPosition >= m_unCapacity)
                return false;
        } else if (!m_bCanSeek ||
                   lseek(m_nDescriptor, static_cast<off_t>(m_ulBaseOffset + ulPosition), SEEK_SET) <
                       0) {
            return false;
        }
        m_ulPosition = ulPosition;
        return true;
    }

    int m_nDescriptor = -1;
    void* m_pOwnedMapping = nullptr;
    uint8_t* m_pMemory = nullptr;
    uint64_t m_unCapacity = 0;
    uint64_t m_ulBaseOffset = 0;
    bool m_bCanSeek = false;
    int32_t m_nStickyError = ZipResult_Ok;
    // The write position and the archive's length, counted from its start.
    uint64_t m_ulPosition = 0;
    uint64_t m_ulLength = 0;
    bool m_bFinished = false;
    int32_t m_nFinishResult = ZipResult_Ok;
    std::array<uint8_t, k_unIoBufferSize> m_ioBuffer{};
    CDeflater m_deflater;
    std::vector<EntryHeader_t> m_entries;
};

namespace {

/// The writer behind a handle, or null with the reason in nResult.
CZipWriter* WriterOf(ZipWriterHandle_t* pHandle, int32_t& nResult) {
    if (!pHandle) {
        nResult = ZipResult_Args;
        return nullptr;
    }
    if (pHandle->nKind != ZipWriterHandle_t::k_nKindWriter || !pHandle->pWriter) {
        nResult = ZipResult_ModeMix;
        return nullptr;
    }
    return pHandle->pWriter;
}

} // namespace

ZipWriterHandle_t* ZipCreateWriter(const void* pTarget, uint32_t unSize, int32_t nMode) {
    tzset();
    auto pWriter = std::make_unique<CZipWriter>();
    int32_t nResult = ZipResult_Args;
    switch (nMode) {
    case ZipMode_Memory:
        nResult = pWriter->OpenMemory(const_cast<void*>(pTarget), unSize);
        break;
    case ZipMode_FileName:
        nResult =
            pTarget ? pWriter->OpenFileName(static_cast<const char*>(pTarget)) : ZipResult_Args;
        break;
    case ZipMode_Handle:
        nResult = pTarget ? pWriter->OpenHandle(*static_cast<const int*>(pTarget)) : ZipResult_Args;
        break;
    default:
        break;
    }
    Answer(nResult);
    if (nResult != ZipResult_Ok)
        return nullptr;
    return new ZipWriterHandle_t{ZipWriterHandle_t::k_nKindWriter, pWriter.release()};
}

int32_t ZipAddEntry(ZipWriterHandle_t* pHandle, const char* pchName, const void* pSource,
                    uint32_t unLength, int32_t nMode) {
    int32_t nResult = ZipResult_Ok;
    CZipWriter* pWriter = WriterOf(pHandle, nResult);
    if (!pWriter)
        return Answer(nResult);
    return Answer(pWriter->AddEntry(pchName, pSource, unLength, nMode));
}

int32_t ZipGetBuffer(ZipWriterHandle_t* pHandle, void** ppBuffer, int32_t* pnLength) {
    if (ppBuffer)
        *ppBuffer = nullptr;
    if (pnLength)
        *pnLength = 0;
    int32_t nResult = ZipResult_Ok;
    CZipWriter* pWriter = WriterOf(pHandle, nResult);
    if (!pWriter)
        return Answer(nResult);
    if (!pWriter->IsMemory())
        return Answer(ZipResult_NotMemory);
    nResult = pWriter->Finish();
    if (ppBuffer)
        *ppBuffer = pWriter->Memory();
    if (pnLength)
        *pnLength = static_cast<int32_t>(pWriter->Length());
    return Answer(nResult);
}

int32_t ZipCloseWriter(ZipWriterHandle_t* pHandle) {
    int32_t nResult = ZipResult_Ok;
    CZipWriter* pWriter = WriterOf(pHandle, nResult);
    if (!pWriter)
        return Answer(nResult);
    nResult = pWriter->Finish() == ZipResult_Ok ? ZipResult_Ok : ZipResult_Write;
    delete pWriter;
    delete pHandle;
    return Answer(nResult);
}

uint32_t ZipFormatResult(int32_t nResult, char* pchBuffer, uint32_t unSize) {
    if (nResult == ZipResult_Recent)
        nResult = g_nLastResult;
    const char* pchText = "unknown zip result code";
    switch (nResult) {
#define LUMETRA_ZIP_RESULT_TEXT(name, value, text)                                                 \
    case name:                                                                                     \
        if (text)                                                                                  \
            pchText = text;                                                                        \
        break;
        LUMETRA_ZIP_RESULTS(LUMETRA_ZIP_RESULT_TEXT)
#undef LUMETRA_ZIP_RESULT_TEXT
    }
    const auto unLength = static_cast<uint32_t>(std::strlen(pchText));
    if (pchBuffer && unSize > 0) {
        const uint32_t unCopied = std::min(unLength, unSize - 1);
        std::memcpy(pchBuffer, pchText, unCopied);
        pchBuffer[unCopied] = '\0';
    }
    return unLength;
}
