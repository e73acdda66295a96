#pragma once

#include "gpu/interop.h"

namespace gpu {

constexpr uint32_t DivideRoundingUp(uint32_t unValue, uint32_t unDivisor) {
    return (unValue + unDivisor - 1) / unDivisor;
}

constexpr uint64_t RoundUp(uint64_t ulValue, uint64_t ulMultiple) {
    return (ulValue + ulMultiple - 1) / ulMultiple * ulMultiple;
}

/// A multiple of every block size, so an image's bytes may start at it in a buffer.
inline constexpr uint32_t k_unImageDataAlignment = 48;

/// One image of a texture. Video formats are made of ordinary ones: NV12 and P010 have two planes,
/// and a texel of their second, or of YUY2's only one, stands for several pixels.
struct Plane_t {
    EFormat eFormat;
    uint32_t unBlockBytes;
    uint32_t unBlockWidth; ///< In the texture's pixels.
    uint32_t unBlockHeight;
    uint32_t unTexelsAcrossBlock; ///< Four where the image is compressed, else one.
};

struct Planes_t {
    std::array<Plane_t, 2> planes{};
    uint32_t unCount = 0;

    const Plane_t* begin() const { return planes.data(); }
    const Plane_t* end() const { return planes.data() + unCount; }
};

Planes_t GetPlanes(const FormatInfo_t& info);

/// The first member of the family that is of this kind, or Unknown.
EFormat FindInFamily(EFormat eFamily, EFormatKind eKind);

/// What a colour image of this family can be viewed as.
std::vector<VkFormat> GetColorViewFormats(EFormat eFamily);

VkImageAspectFlags GetAspects(VkFormat format);
bool IsIntegerFormat(VkFormat format);

} // namespace gpu
