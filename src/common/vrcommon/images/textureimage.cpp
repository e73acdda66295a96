#include "vrcommon/images/textureimage.h"

#include "vrcommon/images/image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

using gpu::EFormat;

namespace {

struct DdsHeader_t {
    char magic[4];
    uint32_t unSize, unFlags, unHeight, unWidth, unPitch, unDepth, unMipCount;
    uint32_t reserved[11];
    uint32_t unFormatSize, unFormatFlags;
    char fourCc[4];
    uint32_t unBitsPerPixel, unRedMask, unGreenMask, unBlueMask, unAlphaMask;
    uint32_t unCaps, unShapeCaps;
    uint32_t unusedCaps[3];
};
static_assert(sizeof(DdsHeader_t) == 128);

/// Follows the header when its four characters are "DX10".
struct DdsExtension_t {
    EFormat eFormat;
    uint32_t unDimension, unFlags, unArraySize, unAlphaMode;
};
static_assert(sizeof(DdsExtension_t) == 20);

constexpr uint32_t k_unCubeOrVolumeCaps = 0x200200;
constexpr uint32_t k_unDimensionFlat = 3;

constexpr std::pair<std::string_view, EFormat> k_fourCcFormats[] = {
    {"DXT1", EFormat::BC1_UNorm}, {"DXT3", EFormat::BC2_UNorm}, {"DXT5", EFormat::BC3_UNorm},
    {"ATI1", EFormat::BC4_UNorm}, {"BC4U", EFormat::BC4_UNorm}, {"ATI2", EFormat::BC5_UNorm},
    {"BC5U", EFormat::BC5_UNorm},
};

template <typename T>
bool Take(std::span<const uint8_t>& bytes, T& value) {
    if (bytes.size() < sizeof(T))
        return false;
    memcpy(&value, bytes.data(), sizeof(T));
    bytes = bytes.subspan(sizeof(T));
    return true;
}

EFormat ReadFormat(const DdsHeader_t& header, std::span<const uint8_t>& rest) {
    const std::string_view svFourCc(header.fourCc, sizeof(header.fourCc));
    if (svFourCc == "DX10") {
        DdsExtension_t extension;
        return Take(rest, extension) && extension.unDimension == k_unDimensionFlat
                   ? extension.eFormat
                   : EFormat::Unknown;
    }
    for (const auto& [svKnown, eFormat] : k_fourCcFormats) {
        if (svKnown == svFourCc)
            return eFormat;
    }
    if (header.unBitsPerPixel != 32 || header.unGreenMask != 0xff00)
        return EFormat::Unknown;
    if (header.unRedMask == 0xff)
        return EFormat::R8G8B8A8_UNorm;
    return header.unAlphaMask ? EFormat::B8G8R8A8_UNorm : EFormat::B8G8R8X8_UNorm;
}

} // namespace

std::optional<TextureImage_t> DecodeDds(std::span<const uint8_t> file) {
    DdsHeader_t header;
    if (!Take(file, header) || memcmp(header.magic, "DDS ", sizeof(header.magic)) != 0 ||
        (header.unShapeCaps & k_unCubeOrVolumeCaps))
        return std::nullopt;

    TextureImage_t image{header.unWidth, header.unHeight, ReadFormat(header, file)};
    const uint32_t unLongSide = std::max(image.unWidth, image.unHeight);
    const uint32_t unMipCount = std::max(header.unMipCount, 1u);
    if (unLongSide > Image_t::k_unMaxSide || image.unWidth == 0 || image.unHeight == 0 ||
        unMipCount > static_cast<uint32_t>(std::bit_width(unLongSide)))
        return std::nullopt;

    for (uint32_t unMip = 0; unMip < unMipCount; ++unMip) {
        const uint64_t ulSize =
            gpu::GetPackedPitch(image.eFormat, std::max(image.unWidth >> unMip, 1u),
                                std::max(image.unHeight >> unMip, 1u))
                .ulSlice;
        if (ulSize == 0 || ulSize > file.size())
            return std::nullopt;
        image.mipLevels.emplace_back(file.begin(), file.begin() + ulSize);
        file = file.subspan(ulSize);
    }
    return image;
}
