/*
 * Shows a session's frames through the compositor process. WaitFrame gives a frame its display
 * time, BeginFrame submits the timing data, and EndFrame turns the layers into a scene submission
 * and overlays. The wait for the compositor happens in WaitFrame or BeginFrame, depending on
 * whether the two run on one thread. The mutex covers the state they share, and OnSessionCreated
 * must have set the timing mode and frame period before the first frame.
 */
#include "appcore/openxr/backends/tandril/compositortandril.h"

#include "appcore/core/clientobjects.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/spaces/space.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/scenemixer.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/vector.h"
#include "vrcommon/names/enumnames.h"

using namespace vr;

namespace {

/// Turns a mirrored field of view the usual way round, and mirrors the image in its place.
XrFovf MoveMirroringToBounds(XrFovf fov, VRTextureBounds_t& bounds) {
    const auto unmirror = [](float& flLow, float& flHigh, float& flMin, float& flMax) {
        if (flLow <= flHigh)
            return;
        flLow = -flLow;
        flHigh = -flHigh;
        std::swap(flMin, flMax);
    };
    unmirror(fov.angleDown, fov.angleUp, bounds.vMin, bounds.vMax);
    unmirror(fov.angleLeft, fov.angleRight, bounds.uMin, bounds.uMax);
    return fov;
}

/// Only texture sets can be warped. The compositor estimates the motion by itself.
XrResult ApplySpaceWarp(const XrCompositionLayerSpaceWarpInfoFB& info,
                        PresentableTexture_t& texture) {
    // Both images are checked even when the texture cannot be warped, so invalid warp information
    // fails the frame for every texture type. The motion image is not used beyond that check.
    LayerImage_t depth, motion;
    QXR_TRY(ReadAttachedImage(info.depthSubImage, depth));
    QXR_TRY(ReadAttachedImage(info.motionVectorSubImage, motion));
    if (texture.texture.eType != TextureType_SharedTextureSet)
        return XR_SUCCESS;
    texture.texture.depth.vRange = {{info.minDepth, info.maxDepth}};
    if (info.layerFlags & XR_COMPOSITION_LAYER_SPACE_WARP_INFO_FRAME_SKIP_BIT_FB)
        texture.eFlags = texture.eFlags | Submit_FrameDiscontinuity;
    return XR_SUCCESS;
}

XrResult GetViewTexture(const ProjectionLayer_t::View_t& view, const XrFovf& fov,
                        PresentableTexture_t& texture) {
    // This assignment replaces the whole texture record, flags included, so it has to come before
    // the flags, projection and depth are added.
    texture = CQxrSwapchainTandril::Of(view.color).GetPresentableTexture(view.color);
    // The depth record carries the projection, with or without a depth image.
    texture.eFlags = texture.eFlags | Submit_TextureWithPose | Submit_TextureWithDepth;
    texture.texture.depth.matProjection =
        XrFovToProjection(fov, ProjectionLayer_t::k_flNear, ProjectionLayer_t::k_flFar);
    if (view.pDepthInfo)
        QXR_TRY(
            CQxrSwapchainTandril::Of(view.depth).GetPresentableDepthTexture(view.depth, texture));
    const auto* pWarp = FindInChain<XrCompositionLayerSpaceWarpInfoFB>(view.pView->next);
    return pWarp ? ApplySpaceWarp(*pWarp, texture) : XR_SUCCESS;
}

/// As the application was told it for this frame, if it asked.
HmdMatrix34_t GetHeadFromEye(const CFrameData& frame, XrTime nDisplayTime, EVREye eEye,
                             float flScale) {
    // The stored transforms count only if the frame ends with the display time that was predicted
    // for it. Otherwise, or if none were stored, the system's current eye transform is used.
    const auto located =
        frame.nPredictedDisplayTime == nDisplayTime ? frame.GetEyeTransforms() : std::nullopt;
    HmdMatrix34_t transform =
        located ? (*located)[eEye] : vr_internal::VRSystem()->GetEyeToHeadTransform(eEye);
    // The eye offset shrinks by the same factor as the view's position in ComposeLayerProjection,
    // so the two still cancel out. At a scale of 2, an offset of 0.032 m becomes 0.016 m.
    Matrix34_SetTranslation(transform, Matrix34_GetTranslation(transform) * (1 / flScale));
    return transform;
}

} // namespace

// The cast is unchecked, so this back-end may be created only for a session whose binding
// implements IXrBindingTandril.
CQxrCompositorTandril::CQxrCompositorTandril(CQxrSession& session)
    : CQxrCompositor(session), m_binding(static_cast<IXrBindingTandril&>(session.GetBinding())),
      m_client(CQxrInstance::GetClientObjects().sceneMixer) {}

XrResult CQxrCompositorTandril::OnSessionCreated() {
    // The application's start reached the compositor only where the settings let it start one.
    // Otherwise the session reaches it here, as a scene application does when it first asks for
    // it: the one that runs, or one started for it. Without it no frame would leave the process.
    if (!m_session.GetInstance().GetGenericInterface(ISceneMixer_Version)) {
        return QXR_ERROR(
            XR_ERROR_RUNTIME_FAILURE,
            "CQxrCompositorTandril::OnSessionCreated: unable to reach the compositor\n");
    }
    m_nNanosecondsPerFrame = GetDisplayPeriod();
    // This mode goes with the explicit calls below: BeginFrame submits the timing data and
    // EndFrame posts the handoff.
    m_client.SelectTimingMode(SceneMixerTimingMode_ExplicitWithHandoff);
    // Scene poses are submitted in raw tracking space, so the client has to be set to the same
    // space.
    m_client.SelectPoseSpace(TrackingUniverseRaw);
    vr_internal::VRChaperoneInternal()->SetBoundsMode(TrackingUniverseStanding);
    return XR_SUCCESS;
}

void CQxrCompositorTandril::OnSessionDestroyed() {
    m_overlays.DestroyAll();
    m_client.GetSharedTextures().ReleaseSync();
    m_client.RequestClearFrameBuffer();
    m_client.SelectTimingMode(SceneMixerTimingMode_Implicit);

    // What the client made on the application's device must go before that device does, and in the
    // graphics context in which it was made.
    const std::lock_guard lock(m_binding.GetLock());
    // ReleaseAll runs even if the context could not be entered, but PostEndFrame is called only to
    // match a PreEndFrame that succeeded.
    const bool bInContext = XR_SUCCEEDED(m_binding.PreEndFrame());
    m_client.GetSharedTextures().ReleaseAll();
    if (bInContext)
        m_binding.PostEndFrame();
}

// Only the result matters here, so no pose arrays are passed. A failure makes WaitFrame tell the
// application not to render, until a later wait succeeds. Callers hold m_mutex.
void CQxrCompositorTandril::WaitGetPoses() {
    m_bHavePoses = m_client.WaitGetPoses(nullptr, 0, nullptr, 0) == SceneMixerError_None;
}

CQxrCompositorTandril::Prediction_t CQxrCompositorTandril::Predict(bool bSplitThreads) {
    // Without poses there are no vsync numbers to go by, so the frame is placed one period from
    // now.
    if (!m_bHavePoses)
        return {0, GetXrTimeNow() + m_nNanosecondsPerFrame, m_nNanosecondsPerFrame};

    CSceneFrames& frames = m_client.GetFrames();
    const auto getTime = [&](uint32_t unVsync) {
        return TicksToNanoseconds(frames.GetVsyncTime(unVsync));
    };
    uint32_t unNext = 0, unTarget = 0;
    frames.TakePoseVsyncIds(bSplitThreads ? nullptr : &unNext, &unTarget);
    // With split threads, this frame's wait has not happened yet, so the later target vsync is
    // used and the period covers the pose lead as well. A lead of 1 at 11 ms per frame gives 22
    // ms.
    if (bSplitThreads)
        return {unTarget, getTime(unTarget),
                (frames.GetGamePoseLead() + 1) * m_nNanosecondsPerFrame};
    // The period is the gap between the two vsyncs: 100 ms and 122 ms give 22 ms, as when every
    // second vsync is used. If the target is not later than the next one, a single frame's period
    // is used.
    const XrDuration nPeriod = getTime(unTarget) - getTime(unNext);
    return {unNext, getTime(unNext), nPeriod > 0 ? nPeriod : m_nNanosecondsPerFrame};
}

XrResult CQxrCompositorTandril::WaitFrame(CFrameData& frame, const CFrameData& previous,
                                          XrFrameState& state) {
    const std::lock_guard lock(m_mutex);
    m_waitThread = std::this_thread::get_id();
    // Before the first BeginFrame its thread is unknown, so the first frame is treated as
    // single-threaded and waits here.
    const bool bSplitThreads = m_beginThread != std::thread::id() && m_beginThread != m_waitThread;
    if (!bSplitThreads)
        WaitGetPoses();

    const Prediction_t prediction = Predict(bSplitThreads);
    // With split threads this is the result of the last wait made in an earlier call, since none
    // was made in this one.
    state.shouldRender = m_bHavePoses;
    state.predictedDisplayTime = FollowPrediction(prediction.nDisplayTime, previous);
    state.predictedDisplayPeriod = prediction.nPeriod;
    frame.unVsyncIndex = prediction.unVsyncIndex;
    frame.nPredictedDisplayTime = state.predictedDisplayTime;
    return XR_SUCCESS;
}

XrResult CQxrCompositorTandril::BeginFrame(CFrameData&) {
    const std::lock_guard lock(m_mutex);
    m_beginThread = std::this_thread::get_id();
    // This uses the thread that WaitFrame recorded. If BeginFrame first runs on another thread,
    // that frame waits in both calls, and later ones wait only here while the threads stay the
    // same.
    if (m_beginThread != m_waitThread)
        WaitGetPoses();
    m_client.SubmitExplicitTimingData();
    return XR_SUCCESS;
}

XrResult CQxrCompositorTandril::EndFrame(CFrameData& frame, const XrFrameEndInfo& info) {
    const std::lock_guard lock(m_mutex);
    bool bHasScene = false;
    // An error in any layer returns at once, so the steps after the loop run only when every layer
    // was accepted. With no layers the loop is skipped and a blank frame is sent.
    for (const XrCompositionLayerBaseHeader* pLayer : std::span(info.layers, info.layerCount)) {
        if (!pLayer)
            return XR_ERROR_LAYER_INVALID;
        // The exchange returns the old value, so the first projection layer gets true for bScene
        // and later ones get false.
        if (pLayer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION)
            QXR_TRY(ComposeLayerProjection(frame, *pLayer, info.displayTime,
                                           !std::exchange(bHasScene, true)));
        else if (pLayer->type == XR_TYPE_COMPOSITION_LAYER_QUAD)
            QXR_TRY(ComposeLayerQuad(frame, *pLayer, info.displayTime));
        else
            return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE, "Unsupported layer composition type\n");
    }
    if (!bHasScene)
        SubmitBlankFrame();
    m_client.PostPresentHandoff();
    // The count of overlays in use is final only after the loop, so hiding the rest has to wait
    // until here.
    m_overlays.HideUnused(frame);
    OnFrameEnded(m_client.MayRenderScene());
    return XR_SUCCESS;
}

// Keeps the scene supplied when a frame has only quads or no layers. The pose starts as identity
// and is then overwritten with the latest head pose, so the blank image goes with where the head
// is.
void CQxrCompositorTandril::SubmitBlankFrame() {
    TrackedDevicePose_t head{k_identityMatrix34};
    m_client.CopyLatestPoses(&head, 1, nullptr, 0);
    const TextureWithPose_t texture{m_binding.GetBlankTexture(), head.xfDeviceToAbsoluteTracking};
    for (const EVREye eEye : {Eye_Left, Eye_Right})
        m_client.Submit(eEye, &texture, &k_fullTextureBounds, Submit_TextureWithPose);
}

XrResult CQxrCompositorTandril::ComposeLayerProjection(CFrameData& frame,
                                                       const XrCompositionLayerBaseHeader& header,
                                                       XrTime nDisplayTime, bool bScene) {
    ProjectionLayer_t layer;
    QXR_TRY(ReadProjectionLayer(header, layer));
    const XrPosef rawFromSpace = layer.pSpace->GetRawPose(nDisplayTime).pose;
    const float flScale = layer.pSpace->GetScale();

    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        ProjectionLayer_t::View_t& view = layer.views[eEye];
        // This may also change view.color.bounds, so it has to run before either path below passes
        // the bounds on.
        const XrFovf fov = MoveMirroringToBounds(view.pView->fov, view.color.bounds);
        PresentableTexture_t texture;
        QXR_TRY(GetViewTexture(view, fov, texture));
        frame.AddSwapchain(view.color.pSwapchain->GetHandle());

        XrPosef spaceFromEye = view.pView->pose;
        // Application units are turned into tracking units: at a scale of 2, a position of 3
        // becomes 1.5. The rotation is not affected.
        ScalePosePosition(spaceFromEye, 1 / flScale);
        HmdMatrix34_t& pose = texture.texture.xfDeviceToAbsoluteTracking;
        pose = XrPoseToHmdMatrix34(XrPoseMultiply(rawFromSpace, spaceFromEye));
        // Overlays take the eye's own pose, so this branch leaves before the pose is converted to
        // the head's.
        if (!bScene) {
            QXR_TRY(
                m_overlays.ShowProjection(frame, eEye, texture, view.color, fov, layer.ulFlags));
            continue;
        }

        // The scene goes with the head's pose.
        pose = pose * Matrix34_InvertRigid(GetHeadFromEye(frame, nDisplayTime, eEye, flScale));
        // A failed submission is logged but not returned, so the other eye is still submitted and
        // xrEndFrame does not fail because of it.
        if (const ESceneMixerError eError = m_client.GetFrames().Submit(
                {eEye, &texture.texture, view.color.unArrayIndex, &view.color.bounds,
                 texture.eFlags, uint64_t(NanosecondsToTicks(nDisplayTime))}))
            LogWithLevel(LogLevel_Error, "ComposeLayerProjection: failed to submit view %u: %s\n",
                         uint32_t(eEye), ESceneMixerErrorToString(eError));
    }
    return XR_SUCCESS;
}

XrResult CQxrCompositorTandril::ComposeLayerQuad(CFrameData& frame,
                                                 const XrCompositionLayerBaseHeader& header,
                                                 XrTime nDisplayTime) {
    QuadLayer_t layer;
    QXR_TRY(ReadQuadLayer(header, layer));
    frame.AddSwapchain(layer.image.pSwapchain->GetHandle());
    return m_overlays.ShowQuad(frame, layer, nDisplayTime);
}
