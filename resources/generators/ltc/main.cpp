// Writes the lighting tables of rectangular lights, fitted anew on every build, as two textures
// of half floats: "reflections/ltc_1.dds" holds the inverse transform of each cell (its entries
// xx, xz, zx and zz, with yy 1), "reflections/ltc_2.dds" the lobe's magnitude and its Fresnel
// share in red and green. Roughness runs across, sqrt(1 - cos) of the view's angle down.

#include "ltcfit.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

/// The header of a flat DDS texture with the format in the extension that follows it.
struct DdsFile_t {
    char magic[4] = {'D', 'D', 'S', ' '};
    uint32_t unSize = 124;
    uint32_t unFlags = 0x1007; // Caps, height, width, pixel format.
    uint32_t unHeight = ltc::k_unTableSize;
    uint32_t unWidth = ltc::k_unTableSize;
    uint32_t unPitch = ltc::k_unTableSize * 8;
    uint32_t unDepth = 0;
    uint32_t unMipCount = 1;
    uint32_t reserved[11] = {};
    uint32_t unFormatSize = 32;
    uint32_t unFormatFlags = 0x4; // The four characters say.
    char fourCc[4] = {'D', 'X', '1', '0'};
    uint32_t unusedMasks[5] = {};
    uint32_t unCaps = 0x1000; // A texture.
    uint32_t unusedCaps[4] = {};
    uint32_t unFormat = 10;   // Four channels of half floats.
    uint32_t unDimension = 3; // Flat.
    uint32_t unMiscFlags = 0;
    uint32_t unArraySize = 1;
    uint32_t unAlphaMode = 0;
};
static_assert(sizeof(DdsFile_t) == 148);

/// A build runs several programs at once.
constexpr uint32_t k_unThreads = 3;

using Texel_t = std::array<float, 4>;

bool WriteTable(const std::filesystem::path& path, const std::vector<Texel_t>& texels) {
    std::vector<std::array<uint16_t, 4>> halves;
    for (const Texel_t& texel : texels)
        halves.push_back({ltc::ToHalf(texel[0]), ltc::ToHalf(texel[1]), ltc::ToHalf(texel[2]),
                          ltc::ToHalf(texel[3])});
    const std::filesystem::path temporary = path.string() + ".part";
    FILE* pFile = std::fopen(temporary.c_str(), "wb");
    if (!pFile)
        return false;
    const DdsFile_t header;
    const bool bWritten =
        std::fwrite(&header, sizeof(header), 1, pFile) == 1 &&
        std::fwrite(halves.data(), sizeof(halves[0]), halves.size(), pFile) == halves.size();
    if (std::fclose(pFile) != 0 || !bWritten)
        return false;
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCES\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "reflections";
    std::filesystem::create_directories(folder);
    const std::vector<ltc::Cell_t> table = ltc::FitTable(k_unThreads);
    std::vector<Texel_t> inverses, moments;
    for (const ltc::Cell_t& cell : table) {
        inverses.push_back(
            {static_cast<float>(cell.inverse.m00), static_cast<float>(cell.inverse.m02),
             static_cast<float>(cell.inverse.m20), static_cast<float>(cell.inverse.m22)});
        moments.push_back({static_cast<float>(cell.moments.flMagnitude),
                           static_cast<float>(cell.moments.flFresnel), 0, 0});
    }
    if (!WriteTable(folder / "ltc_1.dds", inverses) || !WriteTable(folder / "ltc_2.dds", moments)) {
        std::fprintf(stderr, "cannot write the lighting tables into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
