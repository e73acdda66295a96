/*
 * Follows the scene application from frame to frame and steers its fading. OnFrameWait records
 * whether a frame came, and Update then acts on it in a fixed order: it handles changes of the
 * scene focus, drops the last frame where due, fades out or in, and reports a change in
 * responsiveness. The shared block is locked in short stretches, with callbacks and event posts
 * outside them, so what was read may have to be checked again. Other threads only raise request
 * flags, or mark the scene unresponsive in the block.
 */
#include "scenemixer/frameloop/scenewatch.h"

#include "tandril/internal/applicationsinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/logflood.h"
#include "vrcore/timer.h"

namespace {

constexpr float k_flFadeInSeconds = 0.8f; ///< From nothing.
constexpr float k_flFadeOutSeconds = 0.2f;

} // namespace

// A frame held up on purpose sets m_bTimedOut but leaves the count alone. The count stops at
// UINT32_MAX, since wrapping round to 0 would make a long dead application look responsive.
void CSceneWatch::OnFrameWait(bool bGotFrame, bool bHeldUp) {
    m_bWasTimedOut = std::exchange(m_bTimedOut, !bGotFrame);
    if (bGotFrame)
        m_unTimedOutCount = 0;
    else if (!bHeldUp && m_unTimedOutCount < UINT32_MAX)
        ++m_unTimedOutCount;
}

bool CSceneWatch::Update(const vr::HmdMatrix34_t& xfHead, bool bMissingFrames,
                         float flFrameInterval) {
    // Comes first because a fresh capture sets m_bWasMissingFrames, which the fade-in below reads
    // in the same call.
    HandleSceneFocus();
    const bool bDropped = DropFrameIfDue();

    if (bMissingFrames) {
        FadeStalledScene(xfHead, flFrameInterval);
    } else if (HasSuccessorTakenOver() || m_bWasMissingFrames) {
        // From an alpha of 0.25, 0.75 is still hidden and the fade takes 0.6 s, so that its speed
        // is the same wherever it starts.
        const float flHidden = std::max(1 - m_loop.frameManager.GetSceneAlpha(), 0.0f);
        m_loop.context.FadeGrid(flHidden * k_flFadeInSeconds, false);
    }
    m_bWasMissingFrames = bMissingFrames;
    if (!bMissingFrames)
        m_fade.Stop();

    ReportResponsiveness();
    return bDropped;
}

void CSceneWatch::HandleSceneFocus() {
    const float flAlpha = m_loop.frameManager.GetSceneAlpha();
    uint32_t unProcessId;
    bool bCaptured;
    {
        const auto pState = m_loop.LockState();
        unProcessId = pState->unSceneFocusProcessId;
        bCaptured = TakeFlags(pState->unStateFlags, CompositorState_SceneFocusCaptured);
        if (!bCaptured && flAlpha == 1)
            SetFlags(pState->unStateFlags, CompositorState_SceneStarting, false);
    }
    if (!IsHeldByClient(unProcessId))
        return ReleaseFocus(unProcessId);
    if (!bCaptured)
        return;
    {
        const auto pState = m_loop.LockState();
        pState->ResetSceneStatistics();
        SetFlags(pState->unStateFlags, CompositorState_SceneStarting, true);
    }
    m_loop.context.onSceneFocusCaptured(unProcessId);
    m_loop.output.BringToFront();
    m_loop.context.SetSceneAlphaTarget(std::max(flAlpha, k_flMinSceneAlpha));
    // The scene is held where it stands until the new holder's frames come, which fade it in
    // then, as after any frames missed. Frames that come all along, as where the holder took the
    // focus back after another process wrote over it, would otherwise leave it held half faded.
    m_bWasMissingFrames = true;
}

bool CSceneWatch::IsHeldByClient(uint32_t unProcessId) {
    // Each new holder is looked up once and then remembered, so the callback is not run in every
    // cycle.
    if (unProcessId == 0 || unProcessId == m_unClientHolder)
        return true;
    if (!m_loop.context.isConnectedClient(unProcessId))
        return false;
    m_unClientHolder = unProcessId;
    return true;
}

void CSceneWatch::ReleaseFocus(uint32_t unProcessId) {
    {
        const auto pState = m_loop.LockState();
        // A client may have taken it since.
        if (pState->unSceneFocusProcessId != unProcessId)
            return;
        pState->unSceneFocusProcessId = 0;
        pState->unSceneFocusAppId = 0;
    }
    static CLogFlood s_releases;
    s_releases.Log(LogLevel_Warning,
                   "Releasing the scene focus held by process %u, which is no client of the "
                   "compositor",
                   unProcessId);
    PostGlobalEvent(vr::VREvent_SceneApplicationStateChanged);
}

void CSceneWatch::MarkUnresponsive() {
    SetFlags(m_loop.LockState()->unModeFlags, CompositorMode_SceneUnresponsive, true);
    m_dropFrameWhenHidden.Raise();
    m_applicationGone.Raise();
}

/// A successor's frames may follow too closely for any to have been missed.
bool CSceneWatch::HasSuccessorTakenOver() {
    // The request is taken last, so it stays raised until a frame arrives and the focus has a
    // holder.
    return !IsTimedOut() && m_loop.LockState()->unSceneFocusProcessId != 0 &&
           m_applicationGone.Take();
}

bool CSceneWatch::DropFrameIfDue() {
    const auto pState = m_loop.LockState();
    const bool bHidden = SceneInfo_t(*pState).bUnresponsive && IsTimedOut() &&
                         !(pState->unStateFlags & CompositorState_NewFrame) &&
                         m_loop.frameManager.GetSceneAlpha() == 0;
    // The conditional request is taken only once the scene is hidden, so it waits through the
    // fade; the other is met at once.
    if (!m_dropFrame.Take() && !(bHidden && m_dropFrameWhenHidden.Take()))
        return false;
    pState->eyeSubmit.Reset();
    return true;
}

void CSceneWatch::FadeStalledScene(const vr::HmdMatrix34_t& xfHead, float flFrameInterval) {
    // The connections' threads write the focus as clients come and go.
    if (m_loop.LockState()->unSceneFocusProcessId == 0 ||
        m_loop.frameManager.GetSceneAlphaTarget() <= 0) {
        m_fade.Stop();
        return;
    }
    const float flWanted =
        m_loop.context.bDoNotFadeToGrid ? 1 : GetStalledSceneAlpha(m_xfRenderedHead, xfHead);
    const float flAlpha = m_loop.frameManager.GetSceneAlpha();
    const float flNewAlpha =
        m_fade.Step(flAlpha, flWanted, GetSecondsSinceStart(), flFrameInterval);

    // An alpha comes back rounded, since the shared state holds one less it.
    if (1 - flNewAlpha != 1 - flAlpha)
        m_loop.context.SetSceneAlphaTarget(flNewAlpha);
}

void CSceneWatch::ReportResponsiveness() {
    const bool bNotResponding = IsNotResponding();
    SceneInfo_t scene;
    bool bSuspended;
    {
        const auto pState = m_loop.LockState();
        scene = SceneInfo_t(*pState);
        // After MarkUnresponsive the count may still stand at 3, which alone would read as
        // responding. A cycle without a frame therefore does not lift the flag; a frame has to
        // come first.
        if (bNotResponding == scene.bUnresponsive || (!bNotResponding && IsTimedOut()))
            return;
        SetFlags(pState->unModeFlags, CompositorMode_SceneUnresponsive, bNotResponding);
        bSuspended = (pState->unStateFlags & CompositorState_RenderingSuspended) &&
                     pState->unSuspendingProcessId == scene.unProcessId;
    }

    const vr::VREventData_t data{.process = {.unPid = scene.unProcessId}};
    if (!bNotResponding)
        return PostGlobalEvent(vr::VREvent_Compositor_ApplicationResumed, data);

    // Taken up by DropFrameIfDue in a later cycle, once the alpha has come down to 0.
    m_dropFrameWhenHidden.Raise();
    if (bSuspended ||
        vr_internal::VRApplicationsInternal()->IsQuittingApplication(scene.unProcessId)) {
        m_loop.context.FadeGrid(k_flFadeOutSeconds, true);
    }
    PostGlobalEvent(vr::VREvent_Compositor_ApplicationNotResponding, data);
}
