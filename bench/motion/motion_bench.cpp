#include "gpu/context.h"
#include "gpu/device.h"
#include "motionmatch/blockmatcher.h"
#include "motionmatch/lumapicture.h"
#include "support/figure.h"
#include "support/motion/pannedpicture.h"

#include <cstdlib>
#include <stdexcept>

namespace {

/// The size that the engines are first given, and a pan by parts of pixels.
constexpr uint32_t k_unWidth = 1280;
constexpr uint32_t k_unHeight = 1440;
constexpr double k_flPanX = 3.25;
constexpr double k_flPanY = -1.5;
constexpr uint32_t k_unBlockSize = 8;

LumaImage_t View(const std::vector<uint8_t>& pixels) {
    return {pixels, k_unWidth, k_unHeight, k_unWidth};
}

/// The least that any estimator does: each block compared once, at the place it truly came from.
uint32_t CompareAtTheTruePlaces(const std::vector<uint8_t>& reference,
                                const std::vector<uint8_t>& input) {
    constexpr auto nShiftX = static_cast<int32_t>(-k_flPanX);
    constexpr auto nShiftY = static_cast<int32_t>(-k_flPanY);
    uint32_t unSum = 0;
    for (int32_t y = 8; y + 8 < int32_t(k_unHeight); ++y) {
        const uint8_t* pInput = &input[size_t(y) * k_unWidth];
        const uint8_t* pReference = &reference[size_t(y + nShiftY) * k_unWidth + nShiftX];
        for (int32_t x = 8; x + 8 < int32_t(k_unWidth); ++x)
            unSum += uint32_t(std::abs(pInput[x] - pReference[x]));
    }
    return unSum;
}

} // namespace

/// One estimation by the engines' shared block matcher at their first input size, against one
/// comparison of every block at its true place. The search compares each block at nine places
/// around each of five guesses on the finest level (45 comparisons), a third as many again on
/// the coarser ones, and at 24 places between pixels, each about three comparisons' work: about
/// 130 comparisons on one thread; the limit is twice that.
BENCH_FIGURE(blockmatch_vs_one_comparison, 260) {
    const std::vector<uint8_t> reference =
        support::PannedPicture(k_unWidth, k_unHeight, 0, 0, k_unWidth);
    const std::vector<uint8_t> input =
        support::PannedPicture(k_unWidth, k_unHeight, k_flPanX, k_flPanY, k_unWidth);
    return bench::CompareTimes(
        [&] {
            bench::KeepAlive(
                MatchBlocks(View(reference), View(input), {.unBlockSize = k_unBlockSize}));
        },
        [&] { bench::KeepAlive(CompareAtTheTruePlaces(reference, input)); }, 1, 11);
}

/// One picture that an engine's stand-in reads back, 1280 × 1440 in NV12 as the encoder is given
/// it, against the least such a read needs: a copy into a staging texture made beforehand, its map
/// and unmap.
BENCH_FIGURE(luma_readback_vs_copy, 2) {
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    if (!pDevice)
        throw std::runtime_error("There is no Vulkan device");
    const gpu::CRef<gpu::ITexture> pPicture = support::MakePannedTexture(
        *pDevice, k_unWidth, k_unHeight, k_flPanX, k_flPanY, gpu::EFormat::NV12,
        gpu::Bind_RenderTarget | gpu::Bind_ShaderResource);
    const gpu::CRef<gpu::ITexture> pStaging =
        pDevice->CreateTexture({.unWidth = k_unWidth,
                                .unHeight = k_unHeight,
                                .eFormat = gpu::EFormat::NV12,
                                .eUsage = gpu::EUsage::Staging,
                                .unCpuAccessFlags = gpu::CpuAccess_Read});
    if (!pPicture || !pStaging)
        throw std::runtime_error("The textures could not be made");
    gpu::IContext& context = pDevice->GetImmediateContext();
    CLumaReader reader;
    LumaPicture_t luma; // As an engine keeps it for the next frame.
    return bench::CompareTimes(
        [&] {
            if (!reader.Read(*pPicture, luma))
                throw std::runtime_error("The picture could not be read");
        },
        [&] {
            context.CopyTextureRegion(*pStaging, 0, 0, 0, *pPicture, 0, nullptr);
            gpu::Mapped_t mapped;
            if (context.Map(*pStaging, 0, gpu::EMapType::Read, mapped) != gpu::EResult::Ok)
                throw std::runtime_error("The staging texture could not be mapped");
            bench::KeepAlive(mapped);
            context.Unmap(*pStaging, 0);
        },
        1, 11);
}
