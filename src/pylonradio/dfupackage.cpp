// The firmware package as the update reads it: the whole zip archive into memory, then the
// manifest, which names the init packet and the image among the archive's files.

#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/nordicdfu.h"
#include "pylonradio/protocol/securedfu.h"

#include "vrcore/json.h"

#include <minizip/unzip.h>

#include <array>
#include <filesystem>

namespace pylonradio {
namespace {

/// Deflate cannot make more than about this many bytes of one byte of the archive.
constexpr uint64_t k_ulLargestInflateRatio = 1032;
constexpr size_t k_unLongestFileName = 259;

struct ZipResultName_t {
    int nResult;
    const char* pchText;
};

constexpr std::array<ZipResultName_t, 8> k_zipResultTexts{{
    {UNZ_OK, "no error"},
    {UNZ_END_OF_LIST_OF_FILE, "end of the list of files"},
    {UNZ_ERRNO, "file system error"},
    {UNZ_EOF, "unexpected end of file"},
    {UNZ_PARAMERROR, "invalid parameter"},
    {UNZ_BADZIPFILE, "damaged archive"},
    {UNZ_INTERNALERROR, "internal error"},
    {UNZ_CRCERROR, "checksum mismatch"},
}};

const char* ZipResultText(int nResult) {
    for (const auto& entry : k_zipResultTexts) {
        if (entry.nResult == nResult)
            return entry.pchText;
    }
    return "unknown zip error";
}

/// Closes the archive on every path.
struct ZipCloser_t {
    void operator()(void* pZip) const { unzClose(pZip); }
};
using ZipFile_t = std::unique_ptr<void, ZipCloser_t>;

/// Extracts the current entry into exactly unSize bytes; a zip result.
int ExtractCurrent(unzFile pZip, std::vector<uint8_t>& data) {
    if (const int nOpened = unzOpenCurrentFile(pZip); nOpened != UNZ_OK)
        return nOpened;
    size_t unDone = 0;
    int nResult = UNZ_OK;
    while (unDone < data.size()) {
        const int nRead = unzReadCurrentFile(
            pZip, data.data() + unDone,
            static_cast<unsigned>(std::min<size_t>(data.size() - unDone, 1u << 20)));
        if (nRead < 0) {
            nResult = nRead;
            break;
        }
        if (nRead == 0) {
            nResult = UNZ_EOF; // the entry holds less than it declared
            break;
        }
        unDone += static_cast<size_t>(nRead);
    }
    const int nClosed = unzCloseCurrentFile(pZip);
    return nResult != UNZ_OK ? nResult : nClosed;
}

} // namespace

bool CNordicDfu::ReadZip(const std::string& sPackagePath) {
    m_entries.clear();
    std::error_code error;
    const uint64_t ulArchiveBytes = std::filesystem::file_size(sPackagePath, error);
    ZipFile_t pZip(error ? nullptr : unzOpen64(sPackagePath.c_str()));
    if (!pZip) {
        m_client.LogMessage(3, "Failed to open DFU zip file '%s'\n", sPackagePath.c_str());
        return false;
    }
    unz_global_info64 info{};
    if (const int nResult = unzGetGlobalInfo64(pZip.get(), &info); nResult != UNZ_OK) {
        m_client.LogMessage(3, "Zip Error: %s\n", ZipResultText(nResult));
        return false;
    }
    // An entry may declare any size: it gets no more than the archive can hold, and the whole
    // package no more than the cap.
    const uint64_t ulLargest =
        std::min<uint64_t>(k_unLargestEntryBytes, ulArchiveBytes * k_ulLargestInflateRatio);
    uint64_t ulHeld = 0;
    for (uint64_t ulEntry = 0; ulEntry < info.number_entry; ++ulEntry) {
        const int nMoved =
            ulEntry == 0 ? unzGoToFirstFile(pZip.get()) : unzGoToNextFile(pZip.get());
        std::array<char, k_unLongestFileName + 1> name{};
        unz_file_info64 file{};
        int nResult = nMoved;
        if (nResult == UNZ_OK)
            nResult = unzGetCurrentFileInfo64(pZip.get(), &file, name.data(), name.size(), nullptr,
                                              0, nullptr, 0);
        if (nResult != UNZ_OK) {
            m_client.LogMessage(3, "Zip Error: %s\n", ZipResultText(nResult));
            return false;
        }
        m_client.LogMessage(0, "Found: %s, size: %llu\n", name.data(),
                            static_cast<unsigned long long>(file.uncompressed_size));
        if (file.uncompressed_size == 0)
            continue;
        if (file.uncompressed_size > ulLargest || ulHeld + file.uncompressed_size > ulLargest) {
            m_client.LogMessage(3, "Zip Error: %s is larger than a package can be\n", name.data());
            continue;
        }
        DfuPackageEntry entry;
        entry.sFileName = name.data();
        entry.data.resize(static_cast<size_t>(file.uncompressed_size));
        if (nResult = ExtractCurrent(pZip.get(), entry.data); nResult != UNZ_OK) {
            m_client.LogMessage(3, "Zip Error: %s\n", ZipResultText(nResult));
            continue;
        }
        ulHeld += file.uncompressed_size;
        m_entries.push_back(std::move(entry));
    }
    return true;
}

bool CNordicDfu::LoadPackage(const std::string& sPackagePath) {
    if (!ReadZip(sPackagePath))
        return false;
    const std::string sManifest(k_svPackageManifest);
    if (!SetEntryKey(std::string(k_svManifestKey), sManifest)) {
        m_client.LogMessage(3, "Missing manifest file %s from %s\n", sManifest.c_str(),
                            sPackagePath.c_str());
        return false;
    }
    std::span<const uint8_t> manifestBytes;
    if (!FindEntry(std::string(k_svManifestKey), nullptr, &manifestBytes) ||
        manifestBytes.empty()) {
        m_client.LogMessage(3, "manifest file %s setup error from %s\n", sManifest.c_str(),
                            sPackagePath.c_str());
        return false;
    }
    Json::Value manifest;
    std::string sParseError;
    if (Json_ParseString(std::string_view(reinterpret_cast<const char*>(manifestBytes.data()),
                                          manifestBytes.size()),
                         manifest, &sParseError) != JsonResult_Ok ||
        !manifest.isObject()) {
        m_client.LogMessage(3, "manifest file %s parse error from %s\n", sManifest.c_str(),
                            sPackagePath.c_str());
        return false;
    }
    const Json::Value& files = JsonGetObject(manifest, k_svManifestKey);
    const Json::Value& image = JsonHasMember(files, k_svManifestApplication)
                                   ? JsonGetObject(files, k_svManifestApplication)
                                   : JsonGetObject(files, k_svManifestBootloader);
    const std::string sInitPacketName = JsonGetString(image, k_svInitPacketKey);
    const std::string sImageName = JsonGetString(image, k_svImageKey);
    for (const auto& [svKey, sName] :
         {std::pair{k_svInitPacketKey, sInitPacketName}, std::pair{k_svImageKey, sImageName}}) {
        if (sName.empty()) {
            m_client.LogMessage(3, "Missing %s from %s\n", std::string(svKey).c_str(),
                                sManifest.c_str());
            return false;
        }
    }
    for (const auto& [svKey, sName] :
         {std::pair{k_svInitPacketKey, sInitPacketName}, std::pair{k_svImageKey, sImageName}}) {
        const std::string sKey(svKey);
        if (!SetEntryKey(sKey, sName)) {
            m_client.LogMessage(3, "Missing %s from %s\n", sName.c_str(), sPackagePath.c_str());
            return false;
        }
        std::span<const uint8_t> data;
        if (!FindEntry(sKey, nullptr, &data) || data.empty()) {
            m_client.LogMessage(3, "%s setup error from %s\n", sName.c_str(), sPackagePath.c_str());
            return false;
        }
    }
    return true;
}

bool CNordicDfu::FindEntry(const std::string& sKey, std::string* pFileName,
                           std::span<const uint8_t>* pData) const {
    if (pFileName)
        pFileName->clear();
    if (pData)
        *pData = {};
    for (const DfuPackageEntry& entry : m_entries) {
        if (entry.sKey != sKey)
            continue;
        if (pFileName)
            *pFileName = entry.sFileName;
        if (pData)
            *pData = entry.data;
        return true;
    }
    return false;
}

bool CNordicDfu::SetEntryKey(const std::string& sKey, const std::string& sFileName) {
    for (DfuPackageEntry& entry : m_entries) {
        if (entry.sFileName == sFileName) {
            entry.sKey = sKey;
            return true;
        }
    }
    return false;
}

std::string CNordicDfu::EntryKeyForObject(int nObjectType) {
    switch (static_cast<EDfuObjectType>(nObjectType)) {
    case EDfuObjectType::Command:
        return std::string(k_svInitPacketKey);
    case EDfuObjectType::Firmware:
        return std::string(k_svImageKey);
    default:
        return {};
    }
}

} // namespace pylonradio
