/*
 * Brings textures and buffers back from the GPU so that tests can compare their bytes, and writes
 * pictures out as PNG files. Each read copies the resource into a new staging one through the
 * immediate context, then CopyOut waits for that copy and takes the bytes. ReadPicture builds on
 * ReadBytes and puts the channels in RGBA order.
 */
#include "support/gpu/picture.h"

#include "support/privatefolders.h"
#include "support/waitfor.h"
#include "vrcommon/images/png.h"

#include <cstring>
#include <filesystem>

namespace support {
namespace {

// The copy into the staging resource must have been issued before. The bytes are taken in one run,
// so the mapped rows must lie without gaps.
std::vector<uint8_t> CopyOut(gpu::IResource& staging, size_t unSize) {
    gpu::IContext& context = staging.GetDevice().GetImmediateContext();
    gpu::Mapped_t mapped;
    // A map gives up after a while when the GPU has not finished the copy, as a loaded machine's
    // software GPU may not have for seconds: like the system's own readers, this one maps again.
    gpu::EResult eResult = gpu::EResult::NotReady;
    // Any result but NotReady ends the wait, a failure too, so the result itself is compared
    // afterwards.
    const bool bMapped = WaitFor([&] {
                             eResult = context.Map(staging, 0, gpu::EMapType::Read, mapped);
                             return eResult != gpu::EResult::NotReady;
                         }) &&
                         eResult == gpu::EResult::Ok;
    if (!bMapped)
        throw std::runtime_error("Cannot map a staging resource");
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    std::vector<uint8_t> bytes(pBytes, pBytes + unSize);
    context.Unmap(staging, 0);
    return bytes;
}

// Subresources count through the mips of one layer before the next. With 4 mips on a 256 by 64
// texture, subresource 6 is mip 2, so 64 by 16; the lower bound of 1 serves long, thin textures.
gpu::TextureDesc_t DescribeStaging(const gpu::ITexture& texture, uint32_t unSubresource) {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    const uint32_t unMip = unSubresource % desc.unMipLevels;
    return {.unWidth = std::max(desc.unWidth >> unMip, 1u),
            .unHeight = std::max(desc.unHeight >> unMip, 1u),
            .eFormat = desc.eFormat,
            .eUsage = gpu::EUsage::Staging,
            .unCpuAccessFlags = gpu::CpuAccess_Read};
}

} // namespace

// The channels are promoted to int before the subtraction, so a difference may be negative and
// does not wrap.
bool Rgba_t::IsNear(Rgba_t other, int nTolerance) const {
    return std::max({std::abs(r - other.r), std::abs(g - other.g), std::abs(b - other.b),
                     std::abs(a - other.a)}) <= nTolerance;
}

std::ostream& operator<<(std::ostream& stream, Rgba_t pixel) {
    // The plus signs make integers of the channels, which would otherwise print as characters.
    return stream << '(' << +pixel.r << ' ' << +pixel.g << ' ' << +pixel.b << ' ' << +pixel.a
                  << ')';
}

testing::AssertionResult Picture_t::IsAll(Rgba_t expected, int nTolerance) const {
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (!pixels[i].IsNear(expected, nTolerance))
            return testing::AssertionFailure() << "pixel " << i % unWidth << ", " << i / unWidth
                                               << " is " << pixels[i] << ", not " << expected;
    }
    // A picture without pixels fails, so a grab that came back empty does not pass as a match.
    return testing::AssertionResult(!pixels.empty());
}

bool Picture_t::SavePng(const std::string& sPath) const {
    return WritePngFile(sPath, static_cast<int>(unWidth), static_cast<int>(unHeight),
                        sizeof(Rgba_t), reinterpret_cast<const uint8_t*>(pixels.data()));
}

std::vector<uint8_t> ReadBytes(gpu::ITexture& texture, uint32_t unSubresource) {
    const gpu::TextureDesc_t desc = DescribeStaging(texture, unSubresource);
    const auto pStaging = texture.GetDevice().CreateTexture(desc);
    texture.GetDevice().GetImmediateContext().CopyTextureRegion(*pStaging, 0, 0, 0, texture,
                                                                unSubresource, nullptr);
    return CopyOut(*pStaging,
                   gpu::GetPackedPitch(desc.eFormat, desc.unWidth, desc.unHeight).ulSlice);
}

std::vector<uint8_t> ReadBytes(gpu::IBuffer& buffer) {
    const uint32_t unSize = buffer.GetDesc().unSize;
    const auto pStaging =
        buffer.GetDevice().CreateBuffer({.unSize = unSize,
                                         .eUsage = gpu::EUsage::Staging,
                                         .unCpuAccessFlags = gpu::CpuAccess_Read});
    buffer.GetDevice().GetImmediateContext().CopyResource(*pStaging, buffer);
    return CopyOut(*pStaging, unSize);
}

bool SavePicture(const Picture_t& picture, const std::string& sName) {
    std::error_code error;
    // An error here is left to show in the result of SavePng, which needs the folder.
    std::filesystem::create_directories(BuildPath("screenshots"), error);
    return picture.SavePng(BuildPath("screenshots/" + sName + ".png"));
}

Picture_t ReadPicture(gpu::ITexture& texture, uint32_t unSubresource) {
    const gpu::TextureDesc_t desc = DescribeStaging(texture, unSubresource);
    const std::vector<uint8_t> bytes = ReadBytes(texture, unSubresource);
    Picture_t picture{desc.unWidth, desc.unHeight, Pixels(bytes.size() / sizeof(Rgba_t))};
    std::memcpy(static_cast<void*>(picture.pixels.data()), bytes.data(), bytes.size());
    // Comparing the family treats the formats of one layout alike. Any other family is taken as
    // BGRA, so red and blue change places.
    if (gpu::GetFormatInfo(desc.eFormat)->eFamily != gpu::EFormat::R8G8B8A8_Typeless) {
        for (Rgba_t& pixel : picture.pixels)
            std::swap(pixel.r, pixel.b);
    }
    return picture;
}

} // namespace support
