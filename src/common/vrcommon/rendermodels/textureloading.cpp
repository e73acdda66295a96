/*
 * Reads a texture file into mip levels in memory and puts such levels into a GPU texture.
 * LoadTextureData prefers a ready-made DDS when the result is for a device; otherwise it decodes
 * the image, lets ChooseFormat decide on compression and has BuildMipLevels produce the chain.
 * CreateDeviceTexture takes the finished TextureImage_t, so decoding needs no device. Failures are
 * logged and come back as an empty optional or a null texture.
 */
#include "vrcommon/rendermodels/textureloading.h"

#include "vrcommon/images/image.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

using gpu::EFormat;

namespace {

constexpr uint32_t k_unMostUncompressedPixels = 2048 * 2048;

double MillisecondsSince(double flStart) {
    return (GetSecondsSinceStart() - flStart) * 1000;
}

std::optional<TextureImage_t> LoadDds(const std::string& sPath) {
    const double flStart = GetSecondsSinceStart();
    std::optional<TextureImage_t> image = DecodeDds(ReadFileBytes(sPath));
    if (!image) {
        LogWithLevel(LogLevel_Error, "Error! Failed to load %s\n", sPath.c_str());
        return std::nullopt;
    }
    // Typeless and linear BC7 data is taken as sRGB, in line with the sRGB formats that
    // ChooseFormat returns. Other formats stay as the file states them.
    if (image->eFormat == EFormat::BC7_Typeless || image->eFormat == EFormat::BC7_UNorm)
        image->eFormat = EFormat::BC7_UNorm_sRGB;
    LogInfo("Loaded %s in %fms\n", sPath.c_str(), MillisecondsSince(flStart));
    return image;
}

// The limit is inclusive: 2048x2048 stays uncompressed, 4096x2048 may be compressed. At 4096x4096
// the top level takes 64 MiB as RGBA8, 16 MiB as BC3 and 8 MiB as BC1, so BC3 is used only for
// files with a fourth channel.
EFormat ChooseFormat(const Image_t& image, bool bMayCompress, const std::string& sPath) {
    if (!bMayCompress || image.unWidth * image.unHeight <= k_unMostUncompressedPixels)
        return EFormat::R8G8B8A8_UNorm_sRGB;
    // BC formats store blocks of 4x4 pixels, so the top level has to divide evenly. A width of
    // 4098 leaves 2 over and falls back to RGBA8.
    if (image.unWidth % 4 != 0 || image.unHeight % 4 != 0) {
        LogWithLevel(LogLevel_Warning,
                     "Cannot compress texture due to non-multiple of four dimensions! %s (%dx%d)\n",
                     sPath.c_str(), image.unWidth, image.unHeight);
        return EFormat::R8G8B8A8_UNorm_sRGB;
    }
    return image.unFileChannels >= 4 ? EFormat::BC3_UNorm_sRGB : EFormat::BC1_UNorm_sRGB;
}

TextureImage_t BuildMipLevels(Image_t level, EFormat eFormat, bool bGenerateMips) {
    TextureImage_t texture{level.unWidth, level.unHeight, eFormat};
    // The empty image that follows the last level ends the loop. An input without pixels yields a
    // texture without levels.
    while (!level.pixels.empty()) {
        const bool bLast = !bGenerateMips || (level.unWidth == 1 && level.unHeight == 1);
        // The next level has to be computed first, because the step below may move the pixels out
        // of this one.
        Image_t next = bLast ? Image_t() : HalveImage(level);
        texture.mipLevels.push_back(
            eFormat == EFormat::R8G8B8A8_UNorm_sRGB
                ? std::move(level.pixels)
                : CompressMipLevelBlocks(level, eFormat == EFormat::BC3_UNorm_sRGB));
        level = std::move(next);
    }
    return texture;
}

} // namespace

std::optional<TextureImage_t> LoadTextureData(const std::string& sPath,
                                              const vr::TextureOptions_t& options,
                                              bool bForDevice) try {
    // For body.png this tries body.dds in the same place. A DDS is used as it is, so the options
    // for alpha, mips and compression have no effect on it. If it is absent or cannot be decoded,
    // the image itself is read.
    if (const std::string sDdsPath = StripExtension(sPath) + ".dds"; bForDevice) {
        const std::string& sCandidate = StringHasSuffix(sPath, ".dds") ? sPath : sDdsPath;
        if (auto image = FileExists(sCandidate) ? LoadDds(sCandidate) : std::nullopt)
            return image;
    }

    const double flStart = GetSecondsSinceStart();
    std::string sError;
    std::optional<Image_t> image = ReadImageFile(sPath, &sError);
    if (!image) {
        LogWithLevel(LogLevel_Error, "Error! Unable to load image %s: %s\n", sPath.c_str(),
                     sError.c_str());
        return std::nullopt;
    }
    // Done before the mip levels are built, so that the colour of transparent pixels does not
    // bleed into the smaller levels.
    if (options.bPremultiplyAlpha && image->unFileChannels > 3 && StringHasSuffix(sPath, ".png"))
        PremultiplyAlpha(*image);
    if (bForDevice) {
        LogInfo("Loaded image %s (%dx%d) dur=%fms\n", sPath.c_str(), image->unWidth,
                image->unHeight, MillisecondsSince(flStart));
    }
    // A caller that wants the pixels in memory gets RGBA8 whatever the options allow.
    const EFormat eFormat = ChooseFormat(*image, bForDevice && options.bAllowCompression, sPath);
    return BuildMipLevels(*std::move(image), eFormat, options.bGenerateMips);
} catch (const std::bad_alloc&) {
    // The try spans the whole function, so running out of memory while reading or decoding ends
    // here too.
    LogWithLevel(LogLevel_Error, "Error! Cannot allocate the full mip chain for %s\n",
                 sPath.c_str());
    return std::nullopt;
}

// The image needs at least one mip level, since level 0 is uploaded even when the second attempt
// drops the rest.
gpu::CRef<gpu::ITexture> CreateDeviceTexture(gpu::IDevice& device, const TextureImage_t& image,
                                             const std::string& sPath) {
    gpu::TextureDesc_t desc{.unWidth = image.unWidth,
                            .unHeight = image.unHeight,
                            .unMipLevels = static_cast<uint32_t>(image.mipLevels.size()),
                            .eFormat = image.eFormat,
                            .unBindFlags = gpu::Bind_ShaderResource,
                            .unMiscFlags = gpu::Misc_Shared};
    gpu::EResult eResult{};
    gpu::CRef<gpu::ITexture> pTexture = device.CreateTexture(desc, &eResult);
    if (!pTexture) {
        LogInfo("Failed (err=0x%X) to create D3D surface for %s (%dx%d). Trying again with mipmaps "
                "disabled.\n",
                static_cast<unsigned>(eResult), sPath.c_str(), desc.unWidth, desc.unHeight);
        desc.unMipLevels = 1;
        pTexture = device.CreateTexture(desc, &eResult);
    }
    if (!pTexture) {
        LogInfo("Also failed (err=0x%X) to create with mipmaps disabled. Giving up.\n",
                static_cast<unsigned>(eResult));
        return nullptr;
    }
    // Counts by desc and not by the image, because after the second attempt the texture has a
    // single level while the image may hold more.
    for (uint32_t unMip = 0; unMip < desc.unMipLevels; ++unMip) {
        device.GetImmediateContext().UpdateTexture(*pTexture, unMip, nullptr,
                                                   image.mipLevels[unMip].data(), 0);
    }
    return pTexture;
}
