/*
 * Carries out the single steps of a render cycle and keeps the state that links them. RenderFrame
 * fills the frame state and records both eyes, LateLatch then replaces the head pose of that same
 * state, and Present stores its outcome in lastPresent. The vsync methods reckon from that
 * outcome, and WaitForPresent collects the vsync count and GPU times. DoNonRenderingWork can mark
 * the presented frame as dropped, which a later asynchronous RenderFrame takes into account.
 */
#include "scenemixer/frameloop/framesteps.h"

#include "scenemixer/camera/cameraroomview.h"
#include "scenemixer/camera/debuglinegeometry.h"
#include "scenemixer/frameloop/clientposes.h"
#include "scenemixer/frameloop/timing/framestatistics.h"
#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/passes/composition.h"
#include "scenemixer/systemlayer/systemlayer.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

void CFrameSteps::Init() {
    // Gives GetPresentVsyncTime a start to reckon from before anything has been presented.
    lastPresent.flStartTime = GetSecondsSinceStart();
    lastPresent.bFullscreen = m_loop.Device().IsOutputActive();
}

double CFrameSteps::WaitUntil(double flTime) const {
    const double flStartTime = GetSecondsSinceStart();
    VR_TRACE_SCOPE("CRenderThread::WaitUntil", "nWaitTimeMs=%d",
                   static_cast<int>(std::max(SecondsToMs(flTime - flStartTime), 0.0f)));
    m_timer.WaitUntil(flTime);
    // Measured afresh rather than taken from flTime, so it includes waking up late.
    return GetSecondsSinceStart() - flStartTime;
}

const CFrameSteps::PresentedFrame_t* CFrameSteps::GetPresentedFrame() const {
    const auto& index = m_loop.Device().GetComposition().GetPresentedTextureIndex();
    // An index outside the table means that the presented frame is not known.
    return index.unCurrentIndex < index.entries.size() ? &index.entries[index.unCurrentIndex]
                                                       : nullptr;
}

bool CFrameSteps::IsFrameDropped() {
    const PresentedFrame_t* pPresented = GetPresentedFrame();
    // The mark lasts only while the GPU still reports that same frame. As soon as another one, or
    // none, is reported, it is forgotten.
    if (!pPresented || pPresented->unFrameId != m_unDroppedFrameId)
        m_unDroppedFrameId.reset();
    return m_unDroppedFrameId.has_value();
}

void CFrameSteps::RenderFrame(const RenderRequest_t& request) {
    VR_TRACE_SCOPE("CRenderThread::RenderFrame", "%s", "");
    CGraphicsDevice& device = m_loop.Device();
    device.BeginRendererFrame(m_nRenderedFrames);
    if (request.bAsynchronous)
        device.SetUseDeferredContext(true);
    // The call can clear the mark, and a synchronous frame skips it, so such a frame leaves the
    // mark as it is.
    const bool bDropped = request.bAsynchronous && IsFrameDropped();

    m_loop.output.UpdateNightMode();
    if (m_loop.pSystemLayer)
        m_loop.pSystemLayer->PrepareForFrame();

    PerEye_t<DistortParams_t> eyes;
    for (const vr::EVREye eEye : {vr::Eye_Left, vr::Eye_Right}) {
        const SceneLayer_t& layer = request.frame.layers[eEye];
        eyes[eEye] = m_loop.output.GetDistortParams();
        // A dropped frame keeps just its index buffer; all the rest of the layer goes back to
        // defaults, so the application's image is not passed on.
        eyes[eEye].layer =
            bDropped ? SceneLayer_t{.ulTextureIndexBuffer = layer.ulTextureIndexBuffer} : layer;
        eyes[eEye].bAsynchronous = request.bAsynchronous;
        eyes[eEye].bStale = !request.frame.bNew;
        eyes[eEye].bRepeat = request.bRepeat;
        eyes[eEye].flCompositionDeadline = request.flComposeDeadline;
        eyes[eEye].flFramePeriod = device.GetTiming().flFramePeriod;
        eyes[eEye].unTargetVsync = request.unVsyncId;
    }

    // Fills m_frameState, which the calls below and a later LateLatch read. Whether there is a
    // texture is asked of the layer chosen above, not of the request's, so that a dropped frame is
    // judged by its emptied layer.
    m_loop.frameManager.ComputeFrameParams(
        m_frameState, {.scene = request.frame.scene,
                       .poses = request.poses,
                       .flTargetDisplayTime = request.flDisplayTime,
                       .eDisplayLockMode = m_loop.context.eDisplayLockMode.load(),
                       .bHasTexture = eyes[vr::Eye_Left].layer.HasTexture(),
                       .bSharpening = m_loop.output.GetFrameSettings().bSharpening});

    device.BeginFrame(eyes[vr::Eye_Left]);
    device.UpdateSystemLayerSources(m_frameState, m_loop.context.controls.nAngularDebugMode,
                                    m_loop.context.controls.nEyeTrackingDebugMode);
    if (m_loop.pSystemLayer) {
        m_loop.pSystemLayer->ComputeSystemLayerParams(m_frameState, device.GetDevice(),
                                                      m_systemLayerParams);
        device.SetUniverseId(m_systemLayerParams.ulUniverseId);
    }
    // Set before PreRender and RenderEye, which are handed these parameters.
    m_systemLayerParams.pRoomView = device.GetCameraRoomView();
    m_systemLayerParams.pDebugLines = device.GetDebugLines();
    if (m_loop.pSystemLayer)
        device.PreRender(m_frameState, m_systemLayerParams);
    for (const vr::EVREye eEye : {vr::Eye_Left, vr::Eye_Right})
        RenderEye(eEye, eyes[eEye]);
    device.GetComposition().EndFrame();

    if (m_loop.context.bDrawDebugText)
        DrawDebugText(request);
    // Wraps before the counter can overflow: after 2147483646 comes 2147483647 % 2147483647, which
    // is 0.
    m_nRenderedFrames = (m_nRenderedFrames + 1) % INT32_MAX;
}

void CFrameSteps::RenderEye(vr::EVREye eEye, const DistortParams_t& params) {
    CComposition& composition = m_loop.Device().GetComposition();
    const auto RenderSystemLayer = [&] {
        return m_loop.pSystemLayer &&
               composition.RenderSystemLayer(eEye, m_frameState, m_systemLayerParams);
    };

    // Decides the order. If the system layer belongs to the distort pass, it is drawn after
    // RenderDistort; otherwise it is drawn first, and RenderDistort is told whether that gave
    // anything. The short circuit keeps it from being drawn twice.
    const bool bOnPanel = composition.IsSystemLayerInDistortPass();
    composition.RenderDistort(eEye, m_frameState, params, !bOnPanel && RenderSystemLayer());
    if (bOnPanel)
        RenderSystemLayer();
}

void CFrameSteps::DrawDebugText(const RenderRequest_t& request) const {
    const vr::FrameTiming_t newest = GetNewestFrameTiming(*m_loop.LockState());
    m_loop.Device().GetComposition().DrawDebugText(FormatString(
        "frame %u\npresents %u, dropped %u\nvsync in %.1f ms\ngpu %.1f ms\n%s%s%s",
        newest.unFrameIndex, newest.unNumFramePresents, newest.unNumDroppedFrames,
        SecondsToMs(request.flVsyncTime - GetSecondsSinceStart()), newest.flTotalRenderGpuMs,
        request.bAsynchronous ? "async" : "sync", request.bHalfRate ? ", half rate" : "",
        request.bRepredicted ? ", re-predicted" : ""));
}

bool CFrameSteps::IsRollingLatchWanted(const PhotonTiming_t& timing) const {
    // A positive time from photons to vblank is taken to mean that the rows light up one after
    // another.
    return timing.flPhotonsToVblank > 0 && !m_loop.context.controls.bRollingReprojectionDisabled;
}

void CFrameSteps::LateLatch(const PhotonTiming_t& timing, double flVsyncTime) {
    const double flNow = GetSecondsSinceStart();
    const auto PredictHead = [&](double flTime) {
        vr::TrackedDevicePose_t head;
        // Asks for one device only, the headset at index 0, in the origin of the frame rendered
        // last. RenderFrame must therefore have run before.
        PredictPoses(m_frameState.eTrackingOrigin, flTime, {&head, 1});
        return head;
    };

    vr::TrackedDevicePose_t start, end;
    if (IsRollingLatchWanted(timing)) {
        // The two poses span the time in which the rows light up. With a vsync at 10.000 s, 4 ms
        // to photons and 8 ms on to vblank, they are predicted for 10.004 s and 10.012 s.
        const double flStartTime = flVsyncTime + timing.flVsyncToPhotons;
        const double flEndTime = flStartTime + timing.flPhotonsToVblank;
        start = PredictHead(flStartTime);
        end = PredictHead(flEndTime);
        EtwWriteStringF("[Compositor] Late-latched rolling predicted from: %fms to: %fms",
                        SecondsToMs(flStartTime - flNow), SecondsToMs(flEndTime - flNow));
    } else {
        const double flTime = timing.GetDisplayTime(flVsyncTime);
        // The display is treated as lit all at once, so one pose serves as both ends.
        start = end = PredictHead(flTime);
        EtwWriteStringF("[Compositor] Late-latched mid-frame predicted: %fms",
                        SecondsToMs(flTime - flNow));
    }

    // If either prediction fails, the frame keeps the pose that it was rendered with.
    if (start.bPoseIsValid && end.bPoseIsValid) {
        m_loop.Device().GetComposition().LateLatchHmdPose(
            m_frameState, start.xfDeviceToAbsoluteTracking, end.xfDeviceToAbsoluteTracking);
    }
}

void CFrameSteps::Present(bool bWaitForGpuWork, RenderWaitMode eRenderWait) {
    m_loop.output.Present(bWaitForGpuWork, eRenderWait, lastPresent);
}

uint32_t CFrameSteps::WaitForPresent() {
    CGraphicsDevice& device = m_loop.Device();
    // Read before the wait, after which the counter may no longer be 0.
    const bool bFirst = device.GetLastVsyncCounter() == 0;
    // Also stores the GPU times of the present. If the first wait reports 500 vsyncs, 1 is
    // returned; a 0 stays 0.
    const uint32_t unVsyncs = device.WaitForPresent(nullptr, &lastGpuTimes);

    // The display was counting before there was a compositor to drop frames.
    return bFirst ? std::min(unVsyncs, 1u) : unVsyncs;
}

void CFrameSteps::DoNonRenderingWork(const DevicePoses_t& poses, bool bMissingFrames,
                                     const PhotonTiming_t& timing) {
    VR_TRACE_SCOPE("CRenderThread::DoNonRenderingWork", "%s", "");
    if (m_loop.pSystemLayer)
        m_loop.pSystemLayer->UpdateAfterInput(
            m_frameState, m_loop.Device().GetComposition().GetDrawnStageModels());

    const auto& xfHead = poses[vr::k_unTrackedDeviceIndex_Hmd].xfDeviceToAbsoluteTracking;
    // When the watch reports a drop, the frame now on display is remembered for IsFrameDropped. If
    // that frame is not known, an earlier mark stays in place.
    if (sceneWatch.Update(xfHead, bMissingFrames, timing.flFrameInterval)) {
        if (const PresentedFrame_t* pPresented = GetPresentedFrame())
            m_unDroppedFrameId = pPresented->unFrameId;
    }
}

void CFrameSteps::PublishVsync(CompositorSharedState_t& state, uint32_t unVsyncId,
                               double flVsyncTime, const PhotonTiming_t& timing) const {
    SetFlags(state.unStateFlags, CompositorState_OutputActive, lastPresent.bFullscreen);
    m_loop.output.PublishOutput(state);
    state.unCurrentVsyncId = unVsyncId;
    state.flVsyncTime = flVsyncTime;
    state.flFrameInterval = timing.flFrameInterval;
    state.flPhotonDelay = timing.GetPhotonDelay();
    state.unForcedThrottleFrames = m_loop.context.controls.unForcedThrottleFrames;
    state.unDebugCounter = m_loop.context.controls.unDebugCounter;
}

double CFrameSteps::GetPresentVsyncTime(const PhotonTiming_t& timing) const {
    // For a present begun at 10.000 s with 5 ms to go, this is 10.005 s. If the call was made only
    // at 10.007 s, that vsync was missed, and at an 11 ms interval the next one is at 10.016 s. A
    // vsync taken over by AdoptNewestVsync is not in the future, so the correction below does not
    // apply to it.
    double flVsyncTime = lastPresent.flStartTime + lastPresent.flSecondsToVsync;
    // A present that waited for the GPU past the vsync it was begun for goes out at the next one.
    if (lastPresent.flSecondsToVsync > 0 && lastPresent.flPresentCallTime > flVsyncTime) {
        flVsyncTime =
            timing.CatchUp(flVsyncTime, lastPresent.flPresentCallTime) + timing.flFrameInterval;
    }
    return timing.CatchUp(flVsyncTime, GetSecondsSinceStart());
}

void CFrameSteps::AdoptNewestVsync() {
    float flSecondsSinceVsync = 0;
    if (m_loop.Device().GetTimeSinceLastVsync(&flSecondsSinceVsync, nullptr)) {
        lastPresent.flStartTime = GetSecondsSinceStart();
        // Negative, as this vsync has passed: at 20.000 s, with 3 ms gone since, the sum of both
        // fields is 19.997 s. Without a known time, lastPresent stays as it was.
        lastPresent.flSecondsToVsync = -flSecondsSinceVsync;
    }
}
