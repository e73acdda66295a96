// make_stationfirmware VERSION PACKAGE [IMAGE]: writes a firmware package that the simulated
// stations are updated with, the header of the station simulator's packages and then an image of
// the manifest's version: over the radio for the second generation, copied onto the bootloader's
// drive for the first. IMAGE gets the bare image, which the package generator makes the link-box
// library's package of.

#include "basestations/protocol/stationprotocol.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr size_t k_unImageSize = 96 * 1024;

/// Bytes that differ along the image, so that a transfer that skips or repeats a part is caught,
/// and from one version to the next.
std::vector<uint8_t> MakeImage(uint32_t unVersion) {
    std::vector<uint8_t> image(k_unImageSize);
    uint32_t unState = unVersion;
    for (uint8_t& byte : image) {
        unState = unState * 1'103'515'245u + 12'345u;
        byte = static_cast<uint8_t>(unState >> 16);
    }
    return image;
}

} // namespace

int main(int nArgc, char** ppchArgv) {
    char* pchEnd = nullptr;
    const unsigned long ulVersion = nArgc > 1 ? std::strtoul(ppchArgv[1], &pchEnd, 10) : 0;
    if ((nArgc != 3 && nArgc != 4) || ulVersion == 0 || ulVersion > UINT32_MAX || *pchEnd != 0) {
        std::fprintf(stderr, "usage: make_stationfirmware VERSION PACKAGE [IMAGE]\n");
        return 2;
    }
    const auto unVersion = static_cast<uint32_t>(ulVersion);
    const std::vector<uint8_t> image = MakeImage(unVersion);
    const auto Write = [](const char* pchPath, const std::vector<uint8_t>& bytes) {
        std::ofstream file(pchPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file.good();
    };
    const bool bPackage = Write(ppchArgv[2], basestations::MakeFirmwarePackage(unVersion, image));
    return bPackage && (nArgc == 3 || Write(ppchArgv[3], image)) ? 0 : 1;
}
