/*
 * Turns an eye's scene into a picture in memory, or writes it to PNG files. GetTexture draws the
 * scene flat into a temporary target of the cropped size and reads it back; DumpTextures calls it
 * for both eyes with the full crop and can add the system layer.
 */
#include "scenemixer/passes/framecapture.h"

#include "vrcommon/images/png.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/threadwatchdog.h"

using namespace vr;

namespace {

/// 0 for a length that no image can have.
uint32_t ToPixels(uint32_t unTextureSide, float flFraction) {
    // Flipped bounds give a negative fraction, hence the absolute value. NaN fails the comparison
    // below and also gives 0.
    const float flPixels = std::round(std::abs(unTextureSide * flFraction));
    return flPixels <= Image_t::k_unMaxSide ? static_cast<uint32_t>(flPixels) : 0;
}

} // namespace

std::optional<Image_t> CFrameCapture::GetTexture(EVREye eEye, const VRTextureBounds_t& crop) const {
    const IVRRenderer::Texture* pScene = m_scene.GetTexture(eEye);
    if (!pScene)
        return std::nullopt;
    const VRTextureBounds_t& bounds = m_scene.GetLayer(eEye).bounds;
    const float flCropWidth = crop.uMax - crop.uMin;
    const float flCropHeight = crop.vMax - crop.vMin;
    // A texture 4000 texels wide whose bounds span 0 to 0.5, cropped to half of that, gives 1000
    // pixels.
    Image_t image{.unWidth = ToPixels(pScene->unWidth, (bounds.uMax - bounds.uMin) * flCropWidth),
                  .unHeight =
                      ToPixels(pScene->unHeight, (bounds.vMax - bounds.vMin) * flCropHeight)};
    if (image.unWidth == 0 || image.unHeight == 0)
        return std::nullopt;

    const CImmediateScope immediate(m_renderer);
    const COwnedTexture target =
        MakeTexture(m_renderer, image.unWidth, image.unHeight, DescribeColorTarget("Capture"));
    if (!target)
        return std::nullopt;
    // The crop becomes a scale and an offset in clip space, where y runs against v: u from 0.5 to
    // 1 gives scale 0.5 and offset 0.5, and so does v from 0 to 0.5.
    m_distort.DrawFlat(
        {.eEye = eEye, .scene = m_scene.GetEye(eEye), .eSceneMapping = ESceneMapping::Fixed},
        {target,
         MakeViewport(image.unWidth, image.unHeight),
         {{flCropWidth, flCropHeight, crop.uMin + crop.uMax - 1, 1 - crop.vMin - crop.vMax}}});
    image.pixels.resize(image.Offset(0, image.unHeight));
    m_renderer.ReadTexture(target, image.pixels.data(), image.pixels.size());
    return image;
}

void CFrameCapture::DumpTextures(const char* pchPathPrefix, bool bAllLayers, bool bRaw) {
    // A null prefix writes nothing and restarts the numbering of raw frames.
    if (!pchPathPrefix) {
        m_unRawFrame = 0;
        return;
    }
    const CThreadWatchdogSuspension suspension;
    const std::string sPrefix =
        bRaw ? FormatString("%s_%04u", pchPathPrefix, m_unRawFrame++) : pchPathPrefix;
    CreateDirectoryRecursive(StripFilename(sPrefix));

    for (const EVREye eEye : k_bothEyes) {
        const std::string sEye = sPrefix + (eEye == Eye_Left ? "_left" : "_right");
        const std::string sScene = sEye + "_scene.png";
        // An eye without a picture is skipped silently; an error is logged only when writing
        // fails.
        if (const auto image = GetTexture(eEye, k_fullTextureBounds);
            image && !WritePngFile(sScene, image->unWidth, image->unHeight, Image_t::k_unPixelSize,
                                   image->pixels.data()))
            LogWithLevel(LogLevel_Error, "Failed to write %s\n", sScene.c_str());

        // A resolve texture that the eyes share holds the right one.
        IVRRenderer::Texture* pLayer = m_systemLayer.GetResolveTexture(eEye);
        if (bAllLayers &&
            (eEye == Eye_Right || pLayer != m_systemLayer.GetResolveTexture(Eye_Right)))
            m_renderer.WriteTextureToFile(pLayer, (sEye + "_systemlayer.png").c_str());
    }
}
