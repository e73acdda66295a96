// dfutool PACKAGE --version N --image FILE [options]: writes a second-generation station's
// firmware package, a zip archive of "manifest.json", the init packet that the station's
// bootloader checks (the version, the hardware, the image's size and CRC) and the image.
//
//   --hardware-id N          the hardware the package is for; 0, the default, fits any
//   --section NAME           the manifest's section: "application" (default) or "bootloader"
//   --dat-name, --bin-name   the two files' names in the archive
//   --manifest TEXT          the manifest's text in place of the one made
//   --no-manifest            leaves the manifest out
//   --declare-size NAME=N    stores that file with a header claiming N bytes, as a damaged or
//                            hostile archive would

#include "basestations/protocol/dfuinitpacket.h"
#include "basestations/protocol/stationprotocol.h"

#include "vrcore/files.h"

#include <json/writer.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The initial values are what an omitted option means. manifestText is optional so that an empty
// text given on the command line differs from none, and declaredSizes is keyed by the file's name
// in the archive.
struct Options_t {
    std::string sPackage;
    std::string sImage;
    uint32_t unVersion = 0;
    uint32_t unHardwareId = 0;
    std::string sSection = "application";
    std::string sDatName = "basestation2.dat";
    std::string sBinName = "basestation2.bin";
    std::optional<std::string> manifestText;
    bool bManifest = true;
    std::map<std::string, uint64_t> declaredSizes;
    bool bVersionGiven = false;
};

// Exit code 2 marks a wrong command line; main returns 1 when reading or writing a file fails.
int Usage() {
    std::fprintf(stderr, "usage: dfutool PACKAGE --version N --image FILE [--hardware-id N] "
                         "[--section NAME] [--dat-name NAME] [--bin-name NAME] [--manifest TEXT] "
                         "[--no-manifest] [--declare-size NAME=N]\n");
    return 2;
}

std::optional<Options_t> ParseOptions(int nArgc, char** ppchArgv) {
    Options_t options;
    for (int nArg = 1; nArg < nArgc; ++nArg) {
        const std::string sArg = ppchArgv[nArg];
        // The order of the branches matters. "--no-manifest" is tested first because it takes no
        // value and may come last; any other option without a following argument is refused next,
        // so each ++nArg below stays inside the array.
        const bool bHasValue = nArg + 1 < nArgc;
        if (sArg == "--no-manifest") {
            options.bManifest = false;
        } else if (sArg.starts_with("--") && !bHasValue) {
            return std::nullopt;
        } else if (sArg == "--version") {
            // Base 0 lets the prefix choose the notation: "10" is ten, "0x10" is 16 and "010" is
            // 8. Text that is no number gives 0.
            options.unVersion = static_cast<uint32_t>(std::strtoul(ppchArgv[++nArg], nullptr, 0));
            options.bVersionGiven = true;
        } else if (sArg == "--image") {
            options.sImage = ppchArgv[++nArg];
        } else if (sArg == "--hardware-id") {
            options.unHardwareId =
                static_cast<uint32_t>(std::strtoul(ppchArgv[++nArg], nullptr, 0));
        } else if (sArg == "--section") {
            options.sSection = ppchArgv[++nArg];
        } else if (sArg == "--dat-name") {
            options.sDatName = ppchArgv[++nArg];
        } else if (sArg == "--bin-name") {
            options.sBinName = ppchArgv[++nArg];
        } else if (sArg == "--manifest") {
            options.manifestText = ppchArgv[++nArg];
        } else if (sArg == "--declare-size") {
            const std::string sValue = ppchArgv[++nArg];
            // Split at the last "=", so the file name may contain one itself: "a=b=5" declares 5
            // bytes for "a=b". Naming a file twice keeps the later size.
            const size_t unEquals = sValue.rfind('=');
            if (unEquals == std::string::npos)
                return std::nullopt;
            options.declaredSizes[sValue.substr(0, unEquals)] =
                std::strtoull(sValue.c_str() + unEquals + 1, nullptr, 0);
        } else if (!sArg.starts_with("--") && options.sPackage.empty()) {
            // The package may stand anywhere among the options; a second bare argument falls
            // through to the refusal below.
            options.sPackage = sArg;
        } else {
            return std::nullopt;
        }
    }
    // The version is checked by its flag, not its value, so "--version 0" is accepted.
    if (options.sPackage.empty() || options.sImage.empty() || !options.bVersionGiven)
        return std::nullopt;
    return options;
}

std::string MakeManifest(const Options_t& options) {
    Json::Value manifest;
    // The subscripts create both levels, and the reference points into the manifest, so filling
    // the section fills the document: {"manifest": {"application": {"dat_file": ..., "bin_file":
    // ...}}} with the default section.
    Json::Value& section = manifest["manifest"][options.sSection];
    section["dat_file"] = options.sDatName;
    section["bin_file"] = options.sBinName;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    return Json::writeString(writer, manifest) + "\n";
}

// Adds one entry, compressed as usual unless the name has a declared size. sName must be the name
// used with "--declare-size", as the lookup is by exact text.
bool AddFile(zipFile pZip, const Options_t& options, const std::string& sName,
             const std::vector<uint8_t>& bytes) {
    zip_fileinfo info{};
    const auto declared = options.declaredSizes.find(sName);
    const bool bRaw = declared != options.declaredSizes.end();
    // A declared size is written as is into a stored entry's headers.
    if (zipOpenNewFileInZip2_64(pZip, sName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                bRaw ? 0 : Z_DEFLATED, bRaw ? 0 : Z_BEST_COMPRESSION, bRaw ? 1 : 0,
                                0) != ZIP_OK)
        return false;
    // An empty file, such as the manifest from --manifest "", skips the write but still gets its
    // entry.
    if (!bytes.empty() &&
        zipWriteInFileInZip(pZip, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK)
        return false;
    // With "--declare-size basestation2.bin=100" the header claims 100 bytes whatever the image's
    // length, while the CRC is still that of the bytes written.
    if (bRaw)
        return zipCloseFileInZipRaw64(pZip, declared->second, basestations::ImageCrc(bytes)) ==
               ZIP_OK;
    return zipCloseFileInZip(pZip) == ZIP_OK;
}

} // namespace

int main(int nArgc, char** ppchArgv) {
    const auto options = ParseOptions(nArgc, ppchArgv);
    if (!options)
        return Usage();
    const std::vector<uint8_t> image = ReadFileBytes(options->sImage);
    // An unreadable image and an empty one look alike here. Both end the run before the package is
    // opened, so an existing package stays as it was.
    if (image.empty()) {
        std::fprintf(stderr, "dfutool: cannot read the image %s\n", options->sImage.c_str());
        return 1;
    }
    // Size and CRC come from the image as read, so the init packet describes the real image even
    // when "--declare-size" gives the archive's header another size.
    const std::vector<uint8_t> initPacket =
        basestations::EncodeInitPacket({.unFirmwareVersion = options->unVersion,
                                        .unHardwareId = options->unHardwareId,
                                        .unImageSize = static_cast<uint32_t>(image.size()),
                                        .unImageCrc = basestations::ImageCrc(image)});
    // A text from the command line is taken as it stands and need not be valid JSON.
    const std::string sManifest = options->manifestText.value_or(MakeManifest(*options));

    // Creates a new archive in place of an existing file rather than adding to it.
    zipFile pZip = zipOpen64(options->sPackage.c_str(), APPEND_STATUS_CREATE);
    if (!pZip) {
        std::fprintf(stderr, "dfutool: cannot write %s\n", options->sPackage.c_str());
        return 1;
    }
    bool bWritten = true;
    if (options->bManifest)
        bWritten = AddFile(pZip, *options, "manifest.json",
                           std::vector<uint8_t>(sManifest.begin(), sManifest.end()));
    // The entries go in as manifest, init packet, image, and the first failure keeps the later
    // ones from being tried.
    bWritten = bWritten && AddFile(pZip, *options, options->sDatName, initPacket) &&
               AddFile(pZip, *options, options->sBinName, image);
    // zipClose stands on the left so that it runs even after a failed entry; the other way round,
    // && would skip it and leave the archive open.
    bWritten = zipClose(pZip, nullptr) == ZIP_OK && bWritten;
    if (!bWritten) {
        std::fprintf(stderr, "dfutool: writing %s failed\n", options->sPackage.c_str());
        return 1;
    }
    return 0;
}
