// Writes the firmware package that the simulated second-generation stations are updated with:
// the header of the station simulator's packages, then an image of the manifest's version.

#include "basestations/protocol/stationprotocol.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr uint32_t k_unVersion = 3005;
constexpr size_t k_unImageSize = 96 * 1024;

/// Bytes that differ along the image, so that a transfer that skips or repeats a part is caught.
std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> image(k_unImageSize);
    uint32_t unState = k_unVersion;
    for (uint8_t& byte : image) {
        unState = unState * 1'103'515'245u + 12'345u;
        byte = static_cast<uint8_t>(unState >> 16);
    }
    return image;
}

} // namespace

int main(int nArgc, char** ppchArgv) {
    if (nArgc != 2) {
        std::fprintf(stderr, "usage: make_stationfirmware PACKAGE\n");
        return 2;
    }
    const std::vector<uint8_t> package =
        basestations::MakeFirmwarePackage(k_unVersion, MakeImage());
    std::ofstream file(ppchArgv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(package.data()),
               static_cast<std::streamsize>(package.size()));
    return file.good() ? 0 : 1;
}
