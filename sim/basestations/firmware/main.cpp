// make_stationfirmware PACKAGE [IMAGE]: writes the firmware package that the simulated
// second-generation stations are updated with, the header of the station simulator's packages
// and then an image of the manifest's version; IMAGE gets the bare image, which the package
// generator makes the link-box library's package of.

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
    if (nArgc != 2 && nArgc != 3) {
        std::fprintf(stderr, "usage: make_stationfirmware PACKAGE [IMAGE]\n");
        return 2;
    }
    const std::vector<uint8_t> image = MakeImage();
    const auto Write = [](const char* pchPath, const std::vector<uint8_t>& bytes) {
        std::ofstream file(pchPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file.good();
    };
    const bool bPackage = Write(ppchArgv[1], basestations::MakeFirmwarePackage(k_unVersion, image));
    return bPackage && (nArgc == 2 || Write(ppchArgv[2], image)) ? 0 : 1;
}
