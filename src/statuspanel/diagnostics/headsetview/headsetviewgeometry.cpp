/*
 * Works out where a picture lies within a view, how large a mirror image to request, and whether
 * the view paints in a given runtime state. The functions keep no state of their own.
 * ReadPauseCompositorOnStandby yields the optional setting that ShouldPaintHeadsetView takes.
 */
#include "statuspanel/diagnostics/headsetview/headsetviewgeometry.h"

#include "tandril/settings.h"
#include "tandril/tandril_api.h"

#include <algorithm>

HeadsetViewRect_t ComputeLetterbox(int32_t nViewWidth, int32_t nViewHeight, uint32_t unPictureWidth,
                                   uint32_t unPictureHeight) {
    // Empty sizes would divide by zero below, so the whole view is returned, with negative sides
    // raised to 0.
    if (nViewWidth <= 0 || nViewHeight <= 0 || unPictureWidth == 0 || unPictureHeight == 0)
        return {0, 0, std::max(nViewWidth, 0), std::max(nViewHeight, 0)};
    const float flWidth = float(nViewWidth);
    const float flHeight = float(nViewHeight);
    const float flViewAspect = flWidth / flHeight;
    const float flPictureAspect = float(unPictureWidth) / float(unPictureHeight);
    // A view wider than the picture gets bars left and right: for 200×100 and a square picture the
    // share is 0.5, giving x from 50 to 150.
    if (flViewAspect > flPictureAspect) {
        const float flShare = flPictureAspect / flViewAspect;
        const auto nX0 = int32_t((1 - flShare) * flWidth * 0.5f);
        const auto nX1 = int32_t(flShare * flWidth + (1 - flShare) * flWidth * 0.5f);
        return {nX0, 0, nX1 - nX0, nViewHeight};
    }
    const float flShare = flViewAspect / flPictureAspect;
    const auto nY0 = int32_t((1 - flShare) * flHeight * 0.5f);
    const auto nY1 = int32_t(flShare * flHeight + (1 - flShare) * flHeight * 0.5f);
    return {0, nY0, nViewWidth, nY1 - nY0};
}

MirrorSize_t ComputeRequestedMirrorSize(int32_t nViewWidth, int32_t nViewHeight, bool bCropped,
                                        float flViewAspect) {
    if (nViewWidth <= 0 || nViewHeight <= 0)
        return {};
    // Small views ask for double their size up to a limit: a width of 800 gives 1600, 1200 gives
    // 1920, and 5000 is cut to 3840.
    int32_t nWidth =
        nViewWidth < 1920 ? std::min(2 * nViewWidth, 1920) : std::min(nViewWidth, 3840);
    int32_t nHeight =
        nViewHeight < 1080 ? std::min(2 * nViewHeight, 1080) : std::min(nViewHeight, 2160);
    const float flTarget =
        bCropped ? std::max(float(nViewWidth) / float(nViewHeight), 0.5f) : flViewAspect;
    // The sides were limited separately, so the aspect may be off; only the side that is too long
    // shrinks, which keeps both limits. A cropped 1600×400 view starts as 1920×800 and ends as
    // 1920×480.
    const float flRequested = float(nWidth) / float(nHeight);
    if (flTarget > 0 && flRequested > flTarget)
        nWidth = int32_t(flTarget * float(nHeight));
    else if (flTarget > 0 && flRequested < flTarget)
        nHeight = int32_t(float(nWidth) / flTarget);
    return {uint32_t(std::max(nWidth, 1)), uint32_t(std::max(nHeight, 1))};
}

bool ShouldPaintHeadsetView(vr::EVRState eState, std::optional<bool> bPauseCompositorOnStandby) {
    switch (eState) {
    case vr::VRState_Ready:
    case vr::VRState_ReadyWithAlert:
    case vr::VRState_ReadyWithAlertLow:
        return true;
    case vr::VRState_Standby:
        // An empty optional does not equal false, so an unknown setting means no painting in
        // standby.
        return bPauseCompositorOnStandby == false;
    default:
        return false;
    }
}

std::optional<bool> ReadPauseCompositorOnStandby() {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return std::nullopt;
    return pSettings->GetBool("power", "pauseCompositorOnStandby");
}
