/*
 * Answers questions about the display's refresh rate, the eye-tracked foveation centers, the
 * resolution worth rendering at and the timing of past frames. Most answers come from runtime-wide
 * state, and the session handle is just checked. The recommended resolution also uses the
 * session's own CAdaptiveQuality: a query feeds it the latest frame's GPU time, reads the new
 * recommendation and limits that to the application's swapchains. Composition reports are read
 * from a ring of records in the compositor's shared state.
 */
#include "appcore/core/clientobjects.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/swapchains/swapchain.h"
#include "vrcommon/paths/systemvalues.h"

// The extensions that tell an application about the display, and about how its frames fare.

using namespace vr;

namespace {

// With the dashboard open, a frame at 90 Hz gets 8.3 ms of its 11.1 ms.
constexpr float k_flBudgetUnderDashboard = 0.75f;
constexpr int64_t k_nPresentationKind = 111;

// XrDuration counts nanoseconds, so 2.5 ms becomes 2500000.
XrDuration MillisecondsToDuration(float flMs) {
    return XrDuration(flMs * 1e6);
}

/// Feeds the application's latest frame to it.
bool UpdateQuality(CAdaptiveQuality& quality) {
    ETrackedPropertyError eError;
    const float flFrequency = GetDisplayFrequency(&eError);
    if (eError)
        return QXR_REFUSAL(
            false, "xrGetRecommendedLayerResolutionMETA: Failed to get refresh rate with error: %i",
            eError);
    // Keeps the division below from giving an infinite or huge budget.
    if (flFrequency < 1)
        return QXR_REFUSAL(false,
                           "xrGetRecommendedLayerResolutionMETA: Invalid display frequency.");

    FrameTiming_t timing{.unSize = sizeof(timing)};
    CQxrInstance::GetClientObjects().sceneMixer.CopyFrameTimingRecord(&timing, 0);
    quality.Update(timing.unFrameIndex, timing.flPreSubmitGpuMs + timing.flPostSubmitGpuMs,
                   1000 / flFrequency * (IsDashboardVisible() ? k_flBudgetUnderDashboard : 1));
    return true;
}

XrResult RecommendResolution(CAdaptiveQuality& quality, const XrCompositionLayerProjection& layer,
                             XrExtent2Di& size) {
    QXR_VALIDATE(layer.viewCount == 0 || layer.views);
    // The largest int32_t means no limit yet. It also keeps the limits within range when the clamp
    // below turns them into signed numbers.
    uint32_t unMaxWidth = INT32_MAX, unMaxHeight = INT32_MAX;
    for (const XrCompositionLayerProjectionView& view : std::span(layer.views, layer.viewCount)) {
        // The application is asking how large to make its swapchains.
        if (!view.subImage.swapchain) {
            // Returns before UpdateQuality, so this query does not move the level. Views after
            // this one are not looked at.
            size = quality.GetMaxResolution();
            return XR_SUCCESS;
        }
        QXR_REQUIRE(CQxrSwapchainBase, swapchain, view.subImage.swapchain);
        // The smallest swapchain decides for all views: with widths of 2000 and 1800, a wanted
        // width of 1900 becomes 1800.
        unMaxWidth = std::min(unMaxWidth, swapchain.GetInfo().width);
        unMaxHeight = std::min(unMaxHeight, swapchain.GetInfo().height);
    }
    if (!UpdateQuality(quality))
        return XR_ERROR_RUNTIME_FAILURE;
    const XrExtent2Di wanted = quality.GetRecommendedResolution();
    size = {std::clamp<int32_t>(wanted.width, 0, unMaxWidth),
            std::clamp<int32_t>(wanted.height, 0, unMaxHeight)};
    return XR_SUCCESS;
}

/// That report, or the oldest that is kept if it is gone. Nothing for one yet to come.
std::optional<FocusTimingRecord_t> FindReport(uint32_t unId) {
    // The record is returned by value, because pState is gone once this function returns.
    const auto pState = CQxrInstance::GetClientObjects().compositorState.Lock();
    if (!pState || pState->unFocusTimingHistoryCounter == 0)
        return std::nullopt;
    const auto& history = pState->focusTimingHistory;
    // The slot follows from the id, and the record's counter tells whose report is in it now. In a
    // ring of 8, id 10 is in slot 2. Counter 10 there is a match, counter 18 means that the report
    // was overwritten, and counter 2 means that it has yet to come.
    const FocusTimingRecord_t& record = history[unId % history.size()];
    if (unId > record.unCounter)
        return std::nullopt;
    // Id 0 stands for no particular report, and goes on to the oldest one.
    if (unId != 0 && unId == record.unCounter)
        return record;
    const uint32_t unCount = pState->unFocusTimingHistoryCounter;
    // Once the ring has wrapped, the oldest record is in the slot after the newest. With 8 slots
    // and 20 reports, slots hold 13 to 20, and 21 % 8 = 5 is where 13 is. Before that, report 1 is
    // still in slot 1.
    return history[unCount > history.size() ? (unCount + 1) % history.size() : 1];
}

} // namespace

XrResult qxr_xrEnumerateDisplayRefreshRatesFB(XrSession hSession, uint32_t unCapacity,
                                              uint32_t* punCount, float* pflRates) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    // The current rate is the only one offered, which is why a request for another is refused
    // below.
    return Enumerate(std::array{GetDisplayFrequency()}, unCapacity, punCount, pflRates);
}

XrResult qxr_xrGetDisplayRefreshRateFB(XrSession hSession, float* pflRate) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(pflRate);
    ETrackedPropertyError eError;
    *pflRate = GetDisplayFrequency(&eError);
    // The caller's float has been written even when this reports a failure.
    return eError ? XR_ERROR_RUNTIME_FAILURE : XR_SUCCESS;
}

XrResult qxr_xrRequestDisplayRefreshRateFB(XrSession hSession, float flRate) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    // 0 means that the application has no preference. The exact comparison works because
    // applications get the rate from this same function.
    return flRate == 0 || flRate == GetDisplayFrequency()
               ? XR_SUCCESS
               : XR_ERROR_DISPLAY_REFRESH_RATE_UNSUPPORTED_FB;
}

XrResult qxr_xrGetFoveationEyeTrackedStateMETA(XrSession hSession,
                                               XrFoveationEyeTrackedStateMETA* pState) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pState));
    // Without a gaze the call still succeeds, and the cleared flags are what tells the application
    // not to use the centers.
    pState->flags = 0;
    HmdVector2_t left, right;
    if (vr_internal::SceneMixerSystemInternal()->ProjectHeadPointToEyes(&left, &right)) {
        // The vertical axis is flipped: (0.1, 0.2) goes out as (0.1, -0.2).
        pState->foveationCenter[0] = {left.v[0], -left.v[1]};
        pState->foveationCenter[1] = {right.v[0], -right.v[1]};
        pState->flags = XR_FOVEATION_EYE_TRACKED_STATE_VALID_BIT_META;
    }
    return XR_SUCCESS;
}

XrResult
qxr_xrGetRecommendedLayerResolutionMETA(XrSession hSession,
                                        const XrRecommendedLayerResolutionGetInfoMETA* pInfo,
                                        XrRecommendedLayerResolutionMETA* pResolution) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    if (!session.GetAdaptiveQuality())
        return QXR_REFUSAL(XR_ERROR_VALIDATION_FAILURE,
                           "xrGetRecommendedLayerResolutionMETA: Extension was not enabled.");
    if (!IsValidStructure(pInfo) || !pInfo->layer || !IsValidStructure(pResolution))
        return QXR_REFUSAL(XR_ERROR_VALIDATION_FAILURE,
                           "xrGetRecommendedLayerResolutionMETA: Info or resolution was nullptr.");
    // The latest waited frame's own display time is accepted; anything earlier is refused.
    if (pInfo->predictedDisplayTime < session.GetFrames().GetLatestPredictedTime())
        return XR_ERROR_TIME_INVALID;

    const bool bProjection = pInfo->layer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION;
    XrExtent2Di size{0, 0};
    // Other layer types are no error: they get a size of 0 by 0 that is marked as not valid.
    if (bProjection)
        QXR_TRY(RecommendResolution(
            *session.GetAdaptiveQuality(),
            *reinterpret_cast<const XrCompositionLayerProjection*>(pInfo->layer), size));
    pResolution->recommendedImageDimensions = size;
    pResolution->isValid = bProjection;
    return XR_SUCCESS;
}

XrResult qxr_xrGetFrameCompositionReportEXT(XrSession hSession, uint32_t unId,
                                            XrFrameCompositionReportEXT* pReport) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pReport));
    const std::optional<FocusTimingRecord_t> record = FindReport(unId);
    if (!record)
        return XR_ERROR_TIME_INVALID;
    // Not always the id that was asked for, as FindReport may give the oldest record instead. The
    // application has to compare them.
    pReport->reportId = record->unCounter;
    // The record mixes ticks, milliseconds and seconds since the start, so each field needs its
    // own conversion.
    pReport->displayTime = TicksToNanoseconds(record->ulUserData);
    pReport->presentationKind = k_nPresentationKind;
    pReport->compositorCpuDuration = MillisecondsToDuration(record->flCompositorCpuMs);
    pReport->compositorGpuDuration = MillisecondsToDuration(record->flCompositorGpuMs);
    pReport->presentTime = SecondsSinceStartToXrTime(record->flPresentTime);
    pReport->photonTime = SecondsSinceStartToXrTime(record->flPhotonTime);
    pReport->motionSmoothing = record->bMotionSmoothing;
    pReport->vsyncsSinceLastPresent = record->unVsyncsSinceLastPresent;
    return XR_SUCCESS;
}
