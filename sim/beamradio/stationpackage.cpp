#include "stationpackage.h"

#include "basestations/protocol/dfuinitpacket.h"
#include "vrcore/files.h"
#include "vrcore/json.h"

#include <json/value.h>
#include <minizip/unzip.h>

#include <cstring>
#include <memory>

namespace beamradio {
namespace {

using basestations::FirmwarePackageHeader_t;

constexpr uint8_t k_abZipMagic[] = {'P', 'K', 3, 4};
/// Deflate expands a byte to at most about this many: a larger claim is a damaged or hostile
/// archive, and is refused before anything is allocated for it.
constexpr uint64_t k_ulLargestDeflateRatio = 1032;

struct ZipCloser_t {
    void operator()(void* pZip) const { unzClose(pZip); }
};
using ZipFile_t = std::unique_ptr<void, ZipCloser_t>;

/// One entry of the archive, refused when it declares more than the archive itself holds.
std::optional<std::vector<uint8_t>> ReadEntry(unzFile pZip, const std::string& sName,
                                              uint64_t ulArchiveBytes) {
    if (sName.empty() || unzLocateFile(pZip, sName.c_str(), 1) != UNZ_OK)
        return std::nullopt;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(pZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > ulArchiveBytes * k_ulLargestDeflateRatio ||
        unzOpenCurrentFile(pZip) != UNZ_OK)
        return std::nullopt;
    std::vector<uint8_t> data(info.uncompressed_size);
    size_t unDone = 0;
    while (unDone < data.size()) {
        const int nRead = unzReadCurrentFile(
            pZip, data.data() + unDone,
            static_cast<unsigned>(std::min<size_t>(data.size() - unDone, 1u << 20)));
        if (nRead <= 0)
            break;
        unDone += static_cast<size_t>(nRead);
    }
    const bool bClosed = unzCloseCurrentFile(pZip) == UNZ_OK; // the entry's CRC is checked here
    if (unDone != data.size() || !bClosed)
        return std::nullopt;
    return data;
}

std::optional<StationPackage_t> ReadDfuZip(const std::string& sPath, uint64_t ulArchiveBytes) {
    const ZipFile_t zip(unzOpen64(sPath.c_str()));
    if (!zip)
        return std::nullopt;
    const auto manifestBytes = ReadEntry(zip.get(), "manifest.json", ulArchiveBytes);
    if (!manifestBytes)
        return std::nullopt;
    Json::Value manifest;
    if (Json_ParseString(std::string_view(reinterpret_cast<const char*>(manifestBytes->data()),
                                          manifestBytes->size()),
                         manifest) != JsonResult_Ok)
        return std::nullopt;
    const Json::Value& application = JsonMember(JsonMember(manifest, "manifest"), "application");
    const auto initBytes =
        ReadEntry(zip.get(), JsonGetString(application, "dat_file"), ulArchiveBytes);
    auto image = ReadEntry(zip.get(), JsonGetString(application, "bin_file"), ulArchiveBytes);
    if (!initBytes || !image)
        return std::nullopt;
    const auto init = basestations::DecodeInitPacket(*initBytes);
    if (!init)
        return std::nullopt;
    // The bootloader is told what the init packet promises: a damaged image fails there.
    return StationPackage_t{.header = {.unVersion = init->unFirmwareVersion,
                                       .unImageSize = init->unImageSize,
                                       .unImageCrc = init->unImageCrc},
                            .unHardwareId = init->unHardwareId,
                            .image = std::move(*image)};
}

} // namespace

std::optional<StationPackage_t> ReadStationPackage(const std::string& sPath) {
    std::vector<uint8_t> bytes = ReadFileBytes(sPath);
    if (bytes.size() >= sizeof(k_abZipMagic) &&
        std::memcmp(bytes.data(), k_abZipMagic, sizeof(k_abZipMagic)) == 0)
        return ReadDfuZip(sPath, bytes.size());
    const auto header = basestations::ParseFirmwarePackage(bytes);
    if (!header)
        return std::nullopt;
    bytes.erase(bytes.begin(), bytes.begin() + sizeof(FirmwarePackageHeader_t));
    return StationPackage_t{.header = *header, .image = std::move(bytes)};
}

} // namespace beamradio
