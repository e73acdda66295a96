/*
 * Computes a repeatable noise scene at fractional positions, samples it once per pixel into bytes,
 * and uploads those bytes through a staging texture. The texture is filled from PannedPicture, so
 * a test can compare it with the bytes computed on the CPU for the same size and shift. Nothing is
 * kept between calls: equal arguments give equal pictures.
 */
#include "support/motion/pannedpicture.h"

#include "gpu/context.h"

#include <cmath>
#include <cstring>

namespace support {

double PannedSceneLuma(double x, double y) {
    // Hashes a lattice corner to a value from 0 to 255. The arithmetic is unsigned, so products
    // wrap and negative corners are fine.
    const auto lattice = [](int32_t nX, int32_t nY) {
        uint32_t unHash =
            static_cast<uint32_t>(nX) * 0x8da6b343u ^ static_cast<uint32_t>(nY) * 0xd8163841u;
        unHash = (unHash ^ (unHash >> 13)) * 0x85ebca6bu;
        return static_cast<double>((unHash ^ (unHash >> 16)) & 0xff);
    };
    const auto octave = [&](double flSpacing) {
        const double u = x / flSpacing, v = y / flSpacing;
        // floor, as a plain cast would round towards zero: u = -0.3 gives corner -1 and fx = 0.7,
        // which keeps the noise continuous where a pan reaches negative coordinates.
        const auto nX = static_cast<int32_t>(std::floor(u));
        const auto nY = static_cast<int32_t>(std::floor(v));
        const double fx = u - nX, fy = v - nY;
        return (lattice(nX, nY) * (1 - fx) + lattice(nX + 1, nY) * fx) * (1 - fy) +
               (lattice(nX, nY + 1) * (1 - fx) + lattice(nX + 1, nY + 1) * fx) * fy;
    };
    // The weights add up to 1 and each octave stays within 0 to 255, so the rounded sum fits a
    // byte.
    return 0.6 * octave(7.0) + 0.4 * octave(2.5);
}

std::vector<uint8_t> PannedPicture(uint32_t unWidth, uint32_t unHeight, double flDx, double flDy,
                                   uint32_t unRowPitch) {
    std::vector<uint8_t> pixels(static_cast<size_t>(unRowPitch) * unHeight, 0xff);
    // The shift is subtracted: with flDx = 1.5, pixel 4 shows scene point 2.5, so the scene moves
    // right.
    for (uint32_t y = 0; y < unHeight; ++y)
        for (uint32_t x = 0; x < unWidth; ++x)
            pixels[static_cast<size_t>(y) * unRowPitch + x] =
                static_cast<uint8_t>(std::lround(PannedSceneLuma(x - flDx, y - flDy)));
    return pixels;
}

gpu::CRef<gpu::ITexture> MakePannedTexture(gpu::IDevice& device, uint32_t unWidth,
                                           uint32_t unHeight, double flDx, double flDy,
                                           gpu::EFormat eFormat, uint32_t unBindFlags) {
    gpu::TextureDesc_t desc{.unWidth = unWidth, .unHeight = unHeight, .eFormat = eFormat};
    // Copied before the bind flags are set, so the staging texture has none.
    gpu::TextureDesc_t stagingDesc = desc;
    stagingDesc.eUsage = gpu::EUsage::Staging;
    stagingDesc.unCpuAccessFlags = gpu::CpuAccess_Write;
    desc.unBindFlags = unBindFlags;
    const gpu::CRef<gpu::ITexture> pTexture = device.CreateTexture(desc);
    const gpu::CRef<gpu::ITexture> pStaging = device.CreateTexture(stagingDesc);
    gpu::IContext& context = device.GetImmediateContext();
    gpu::Mapped_t mapped;
    if (!pTexture || !pStaging ||
        context.Map(*pStaging, 0, gpu::EMapType::Write, mapped) != gpu::EResult::Ok)
        return nullptr;

    const std::vector<uint8_t> luma = PannedPicture(unWidth, unHeight, flDx, flDy, unWidth);
    auto* pRows = static_cast<uint8_t*>(mapped.pData);
    // Mapped rows may lie further apart than unWidth, hence a copy per row.
    for (uint32_t y = 0; y < unHeight; ++y) {
        uint8_t* pRow = pRows + static_cast<size_t>(y) * mapped.unRowPitch;
        const uint8_t* pLuma = &luma[static_cast<size_t>(y) * unWidth];
        if (eFormat == gpu::EFormat::NV12 || eFormat == gpu::EFormat::R8_UNorm) {
            std::memcpy(pRow, pLuma, unWidth);
            continue;
        }
        for (uint32_t x = 0; x < unWidth; ++x) {
            std::memset(pRow + 4 * x, pLuma[x], 3);
            pRow[4 * x + 3] = 0xff;
        }
    }
    // The chroma rows follow the luma at the same pitch: for a height of 64, 32 rows from row 64
    // on.
    if (eFormat == gpu::EFormat::NV12) // Colourless chroma.
        std::memset(pRows + static_cast<size_t>(unHeight) * mapped.unRowPitch, 128,
                    static_cast<size_t>(unHeight / 2) * mapped.unRowPitch);
    context.Unmap(*pStaging, 0);
    context.CopyResource(*pTexture, *pStaging);
    return pTexture;
}

} // namespace support
