/*
 * Serves picture requests right after a present, while the composition still holds that frame.
 * OnPresented looks for texture dumps first, then a running raw capture, then a screenshot, so one
 * present can serve all three. A raw capture spans several presents and keeps its count and path
 * between them. A screenshot is done within one call, and its images go back through the context.
 */
#include "scenemixer/frameloop/capturerequests.h"

#include "scenemixer/passes/composition.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/shapes.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

namespace {

using vr::HmdVector2_t;

std::string ReadRawCapturePath() {
    char rchPath[260];
    vr_internal::VRSettings()->GetString("lumetra", "rawCapturePath", rchPath, sizeof(rchPath));
    return rchPath[0] ? rchPath : MakeScreenshotDumpPath();
}

/// Of what the lens shows, in the eye's image.
std::vector<HmdVector2_t> GetVisibleOutline(vr::EVREye eEye) {
    const vr::HiddenAreaMesh_t outline =
        vr_internal::VRSystem()->GetHiddenAreaMesh(eEye, vr::HiddenAreaMesh_LineLoop);
    // Without a usable outline the whole image counts as visible, as a rectangle in coordinates
    // from 0 to 1.
    if (!outline.pVertices || outline.unCount < 2)
        return {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}};
    return {outline.pVertices, outline.pVertices + outline.unCount};
}

/// Where straight ahead is in the eye's image.
HmdVector2_t GetProjectionCentre(vr::EVREye eEye) {
    float flLeft, flRight, flTop, flBottom;
    vr_internal::VRSystem()->GetProjectionRaw(eEye, &flLeft, &flRight, &flTop, &flBottom);
    // The distance from one edge to the axis, as a share of the full extent. Left -1 and right 1
    // give 0.5; left -1.5 and right 1 give 0.6, right of the middle.
    return {{flLeft / (flLeft - flRight), flBottom / (flBottom - flTop)}};
}

/// The largest square of pixels around straight ahead that the lens hides nothing of.
vr::VRTextureBounds_t GetVisibleSquare(vr::EVREye eEye, const Image_t& image) {
    const auto flWidth = static_cast<float>(image.unWidth);
    const auto flHeight = static_cast<float>(image.unHeight);
    const auto ToPixels = [&](const HmdVector2_t& vPoint) {
        return HmdVector2_t{{vPoint.v[0] * flWidth, vPoint.v[1] * flHeight}};
    };

    // The search runs in pixels, because a square in 0 to 1 coordinates would be stretched in an
    // image that is not square.
    std::vector<HmdVector2_t> outline = GetVisibleOutline(eEye);
    std::ranges::transform(outline, outline.begin(), ToPixels);
    const HmdVector2_t vCentre = GetProjectionCentre(eEye);
    // If no square is found, the half side is 0 and the bounds shrink to the centre point.
    const float flHalfSide = LargestCenteredSquareHalfSize(outline, ToPixels(vCentre)).value_or(0);
    const auto [flU, flV] = vCentre.v;
    // Back to shares of the image: a half side of 400 in 2000 by 1000 pixels reaches 0.2 to each
    // side and 0.4 up and down.
    return {flU - flHalfSide / flWidth, flV - flHalfSide / flHeight, flU + flHalfSide / flWidth,
            flV + flHalfSide / flHeight};
}

std::optional<Image_t> CaptureEye(CComposition& composition, vr::EVREye eEye) {
    // This first read only supplies the size that the crop is worked out from.
    const std::optional<Image_t> whole = composition.GetTexture(eEye);
    return whole ? composition.GetTexture(eEye, GetVisibleSquare(eEye, *whole)) : std::nullopt;
}

} // namespace

void CCaptureRequests::OnPresented(CComposition& composition) {
    DumpTextures(composition);
    if (m_nRawFramesLeft > 0)
        ContinueRawCapture(composition);
    if (const auto eType = m_context.screenshots.GetTypeToCapture();
        eType != vr::VRScreenshotType_None)
        CaptureScreenshot(composition, eType);
}

void CCaptureRequests::DumpTextures(CComposition& composition) {
    const bool bAllLayers = m_context.controls.dumpAllImages.Take();
    // dumpImages stands first so that it is taken even when all layers were asked for; otherwise
    // it would be left over and dump again at the next present.
    if (m_context.controls.dumpImages.Take() || bAllLayers) {
        const CThreadWatchdogSuspension suspension;
        composition.DumpTextures(MakeScreenshotDumpPath().c_str(), bAllLayers, false);
    }
}

void CCaptureRequests::ContinueRawCapture(CComposition& composition) {
    // Read at the first frame only, so that one run keeps one path even if the setting changes
    // meanwhile.
    if (m_sRawCapturePath.empty())
        m_sRawCapturePath = ReadRawCapturePath();
    composition.DumpTextures(m_sRawCapturePath.c_str(), false, true);
    // A run of 3 makes three dumps and then, at the third, this extra call without a path.
    // Clearing the path lets the next run read the setting again.
    if (--m_nRawFramesLeft == 0) {
        composition.DumpTextures(nullptr, false, true);
        m_sRawCapturePath.clear();
    }
}

void CCaptureRequests::CaptureScreenshot(CComposition& composition, vr::EVRScreenshotType eType) {
    const bool bStereo = eType == vr::VRScreenshotType_Stereo;
    LogInfo("Screenshot: Capturing %s texture\n", bStereo ? "Stereo2D" : "Mono2D");

    std::vector<Image_t> images;
    const auto Capture = [&](vr::EVREye eEye, const char* pchStep) {
        std::optional<Image_t> image = CaptureEye(composition, eEye);
        if (!image)
            return false;
        LogInfo("%s returned w=%d h=%d\n", pchStep, image->unWidth, image->unHeight);
        images.push_back(std::move(*image));
        return true;
    };
    // Types other than stereo take the left eye alone. For stereo, a failed left eye skips the
    // right one.
    const bool bCaptured =
        bStereo ? Capture(vr::Eye_Left, "VRScreenshotType_Stereo GetTexture Left") &&
                      Capture(vr::Eye_Right, "VRScreenshotType_Stereo GetTexture Right")
                : Capture(vr::Eye_Left, "VRScreenshotType_Mono GetTexture");
    if (bCaptured) {
        LogInfo("Screenshot: Textures captured, moving to save\n");
    } else {
        LogInfo("Screenshot: Failed to get the correct textures.\n");
        // Drops a left image whose right one failed, so that half a pair is never handed on.
        images.clear();
    }
    // Also called with no images after a failure, so that the request gets its answer either way.
    m_context.screenshots.FinishCapture(std::move(images));
}
