/*
 * Takes a session's frames through xrWaitFrame, xrBeginFrame and xrEndFrame, calling the
 * compositor and the binding at each step. m_ulWaited and m_ulBegun count the frames that got that
 * far, and a new wait blocks until they are equal, so one frame at most is waiting to begin.
 * m_eProgress tells whether the begun frame has ended. Waiting has a mutex of its own, so one
 * thread can wait for the next frame while another begins and ends the current one; m_countMutex
 * guards the counts between them.
 */
#include "appcore/openxr/session/frameloop.h"

#include "appcore/openxr/backends/compositor.h"
#include "appcore/openxr/bindings/binding.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/session/session.h"
#include "vrcore/tracing.h"

using namespace std::chrono_literals;

bool CQxrFrameLoop::AwaitPreviousBegin() {
    std::unique_lock lock(m_countMutex);
    // The end of the session also ends the wait, or a thread could hang here for a begin that will
    // not come.
    const auto mayGoOn = [this] { return m_ulBegun == m_ulWaited || !m_session.IsRunning(); };
    if (!mayGoOn()) {
        VR_TRACE_SCOPE("CQxrFrameLoop::AwaitPreviousBegin", "ulFrameIndex=%lu", m_ulWaited);
        // The five seconds only bring a warning. The wait then goes on without a limit.
        if (!m_begun.wait_for(lock, 5s, mayGoOn)) {
            LogWithLevel(LogLevel_Warning, "xrWaitFrame has been waiting for 5 seconds for the "
                                           "previous frame to xrBeginFrame");
            LogWithLevel(LogLevel_Warning, "Resuming wait, but the app might be deadlock");
            m_begun.wait(lock, mayGoOn);
        }
    }
    // Asked again because the wait may have ended for either reason.
    return m_session.IsRunning();
}

void CQxrFrameLoop::OnSessionEnded() {
    // Without the lock, the notification could fall between a waiter's check and its sleep, and be
    // lost. The session must have stopped running before this call, since the waiters check that
    // when they wake.
    const std::lock_guard lock(m_countMutex);
    m_begun.notify_all();
}

XrResult CQxrFrameLoop::WaitFrame(XrFrameState& state) {
    const std::lock_guard waitLock(m_waitMutex);
    if (!AwaitPreviousBegin())
        return XR_ERROR_SESSION_NOT_RUNNING;

    // The frame counts only once the wait has succeeded.
    CFrameData& frame = GetFrameData(m_ulWaited + 1);
    // After a failed wait the count is unchanged, so the next call resets and uses this same frame
    // again.
    frame.Reset(m_ulWaited + 1);
    const XrResult eResult =
        m_session.GetCompositor().WaitFrame(frame, GetFrameData(m_ulWaited), state);
    if (XR_FAILED(eResult))
        return QXR_ERROR(eResult, "xrWaitFrame: compositor failed WaitFrame()");
    // A synchronized session is not visible, so this overrules the compositor.
    if (m_session.GetState() == XR_SESSION_STATE_SYNCHRONIZED)
        state.shouldRender = false;
    EtwWriteStringF("xrWaitFrame: vsync=%u", frame.unVsyncIndex);
    EtwWriteStringF("xrWaitFrame: predictedDisplayTime=%lld predictedDisplayPeriod=%lld",
                    static_cast<long long>(state.predictedDisplayTime),
                    static_cast<long long>(state.predictedDisplayPeriod));

    // Taken only now, so that BeginFrame is not held up while the compositor waits.
    const std::lock_guard lock(m_countMutex);
    ++m_ulWaited;
    return XR_SUCCESS;
}

XrResult CQxrFrameLoop::BeginFrame() {
    const std::lock_guard beginLock(m_beginEndMutex);
    // Equal counts mean that no waited frame is left to begin.
    if (const std::lock_guard lock(m_countMutex); m_ulBegun == m_ulWaited)
        return XR_ERROR_CALL_ORDER_INVALID;

    // True if the previous frame was begun but not ended, or if its EndFrame failed. If frame 6
    // was left that way, beginning frame 7 discards it and returns XR_FRAME_DISCARDED, which is a
    // success code.
    const bool bDiscardPrevious = m_eProgress != EProgress::Over;
    const XrResult eResult = StartFrame(m_ulBegun + 1, bDiscardPrevious);
    // After a failed start there is nothing to end, and nothing for the next BeginFrame to
    // discard.
    m_eProgress = XR_SUCCEEDED(eResult) ? EProgress::Begun : EProgress::Over;

    // A frame that failed to start is given up, so that the next one can be waited for.
    const std::lock_guard lock(m_countMutex);
    ++m_ulBegun;
    m_begun.notify_all();
    QXR_TRY(eResult);
    return bDiscardPrevious ? XR_FRAME_DISCARDED : XR_SUCCESS;
}

XrResult CQxrFrameLoop::StartFrame(uint64_t ulIndex, bool bDiscardPrevious) {
    QXR_TRY(m_session.GetBinding().OnBeginFrame());
    CQxrCompositor& compositor = m_session.GetCompositor();
    // The old frame has to be dropped before the compositor begins the new one.
    if (bDiscardPrevious) {
        if (const XrResult eResult = compositor.DiscardFrame(GetFrameData(ulIndex - 1));
            XR_FAILED(eResult))
            return QXR_ERROR(eResult, "xrBeginFrame: compositor failed DiscardFrame()");
    }
    if (const XrResult eResult = compositor.BeginFrame(GetFrameData(ulIndex)); XR_FAILED(eResult))
        return QXR_ERROR(eResult, "xrBeginFrame: compositor failed BeginFrame()");
    return XR_SUCCESS;
}

XrResult CQxrFrameLoop::CheckEndInfo(const XrFrameEndInfo& info, const CFrameData& previous) const {
    if (info.layerCount > CQxrInstance::k_unMaxLayers)
        return XR_ERROR_LAYER_LIMIT_EXCEEDED;
    // Compared with the frame before the one being ended, so an application may give a time
    // somewhat earlier than its own frame's prediction.
    if (info.displayTime < previous.nPredictedDisplayTime)
        return XR_ERROR_TIME_INVALID;
    if (!m_session.GetInstance().IsBlendModeSupported(m_session.GetViewConfigurationType(),
                                                      info.environmentBlendMode))
        return XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED;
    // The array may be null when there are no layers.
    return info.layerCount == 0 || info.layers ? XR_SUCCESS : XR_ERROR_LAYER_INVALID;
}

XrResult CQxrFrameLoop::EndFrame(const XrFrameEndInfo& info) {
    const std::lock_guard endLock(m_beginEndMutex);
    if (m_eProgress != EProgress::Begun)
        return XR_ERROR_CALL_ORDER_INVALID;

    // A frame that fails from here on is discarded by the next BeginFrame.
    m_eProgress = EProgress::Ending;
    QXR_TRY(CheckEndInfo(info, GetFrameData(m_ulBegun - 1)));
    {
        IXrBinding& binding = m_session.GetBinding();
        // Held from PreEndFrame to PostEndFrame, and released before the session state is updated.
        const std::lock_guard bindingLock(binding.GetLock());
        QXR_TRY(binding.PreEndFrame());
        // Neither result is looked at until PostEndFrame has run, so that a failed composition
        // does not leave the binding halfway. If both fail, the composition's error is returned.
        const XrResult eComposed = ComposeFrame(GetFrameData(m_ulBegun), info);
        const XrResult eFinished = binding.PostEndFrame();
        QXR_TRY(eComposed);
        QXR_TRY(eFinished);
    }
    m_session.GetCompositor().UpdateSessionState();
    m_eProgress = EProgress::Over;
    return XR_SUCCESS;
}

XrResult CQxrFrameLoop::ComposeFrame(CFrameData& frame, const XrFrameEndInfo& info) {
    if (const XrResult eResult = m_session.GetCompositor().EndFrame(frame, info);
        XR_FAILED(eResult))
        return QXR_ERROR(eResult, "xrEndFrame: compositor failed EndFrame()");
    // The list is read after the compositor's EndFrame. It holds handles, so each swapchain is
    // looked up again, and the first failure ends the loop.
    for (const XrSwapchain hSwapchain : frame.swapchains) {
        QXR_REQUIRE(CQxrSwapchainBase, swapchain, hSwapchain);
        if (const XrResult eResult = swapchain.EndFrame(); XR_FAILED(eResult))
            return QXR_ERROR(eResult, "xrEndFrame: swapchain failed EndFrame()");
    }
    return XR_SUCCESS;
}

CFrameData* CQxrFrameLoop::FindFrame(XrTime nDisplayTime) {
    // Matches the exact time only. The field is atomic, so it can be read here while WaitFrame
    // fills in a frame.
    const auto iFrame = std::ranges::find_if(m_frames, [&](const CFrameData& frame) {
        return frame.nPredictedDisplayTime == nDisplayTime;
    });
    return iFrame != m_frames.end() ? &*iFrame : nullptr;
}

XrTime CQxrFrameLoop::GetLatestPredictedTime() {
    // Goes by the count, so a frame whose wait is still going on or has failed is not taken as the
    // latest.
    const std::lock_guard lock(m_countMutex);
    return GetFrameData(m_ulWaited).nPredictedDisplayTime;
}

XrResult qxr_xrWaitFrame(XrSession hSession, const XrFrameWaitInfo* pInfo, XrFrameState* pState) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidOrNull(pInfo) && IsValidStructure(pState));
    // WaitFrame checks for a running session itself, since the session can end while it blocks.
    return session.GetFrames().WaitFrame(*pState);
}

XrResult qxr_xrBeginFrame(XrSession hSession, const XrFrameBeginInfo* pInfo) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidOrNull(pInfo));
    return session.IsRunning() ? session.GetFrames().BeginFrame() : XR_ERROR_SESSION_NOT_RUNNING;
}

XrResult qxr_xrEndFrame(XrSession hSession, const XrFrameEndInfo* pInfo) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo));
    return session.IsRunning() ? session.GetFrames().EndFrame(*pInfo)
                               : XR_ERROR_SESSION_NOT_RUNNING;
}
