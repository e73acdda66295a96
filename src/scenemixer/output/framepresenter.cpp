/*
 * Carries a composed frame to the output and reports when it was shown and what it cost the GPU. A
 * frame goes through OnFrameBegun, then SubmitFrame if its work should start early, then Present
 * and WaitForPresent. Boolean members passed between these calls record which steps are done, so
 * that ending the composition, clearing the back buffer and waiting are not repeated. A successful
 * Present also opens the GPU timing of the next frame.
 */
#include "scenemixer/output/framepresenter.h"

#include "scenemixer/output/rendercontext.h"
#include "scenemixer/passes/composition.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

using D3D11VRRenderer::GetNative;

CFramePresenter::CFramePresenter(const Peers_t& peers)
    : m_peers(peers),
      m_bBlinkClearColor(vr_internal::VRSettings()->GetBool("lumetra", "blinkClearColor")),
      m_gpuTimer(peers.context.GetDevice()), m_vsync(peers.output, peers.timing),
      m_syncTexture(peers.context.GetDevice()), m_presentFence(peers.context.GetDevice()),
      m_gpuWaitProblems([](std::string_view svLine) {
          // A string_view need not end in a null character, so its length is passed along.
          LogWithLevel(LogLevel_Error, "%.*s\n", static_cast<int>(svLine.size()), svLine.data());
      }) {
    m_syncTexture.SetFallback(GetNative(peers.composition.GetFallbackSyncTexture()));
}

void CFramePresenter::OnFrameBegun() {
    m_bFrameBegun = true;
    // On a deferred context the drawing reaches the GPU only at ExecuteDeferred. A mark made now
    // on the immediate context would come too early, so SubmitDeferred makes it.
    if (!m_peers.context.IsDeferred())
        m_gpuTimer.MarkCompositionBegin();
    ClearBackBuffer();
}

void CFramePresenter::SubmitDeferred() {
    if (!m_peers.context.IsDeferred())
        return;
    const CThreadWatchdogLocation location(
        "CGraphicsDevice::Present - submitting deferred command list");
    if (m_bFrameBegun)
        m_gpuTimer.MarkCompositionBegin();
    if (m_peers.context.ExecuteDeferred())
        EtwWriteString("[Compositor] Deferred command list submitted");
}

// The deferred work must be executed before the End mark, or its cost would fall outside the
// composition. The flag is reset after SubmitDeferred, which still reads it.
void CFramePresenter::EndComposition() {
    SubmitDeferred();
    m_bFrameBegun = false;
    m_gpuTimer.MarkCompositionEnd();
}

/// A picture shown again is a copy, which goes to the GPU in time with the present's own
/// submission: a software GPU runs each submission apart, all its threads woken for it.
void CFramePresenter::SubmitFrame() {
    // A second call before the next present does nothing. The flag also tells Present that the
    // composition has ended, and WaitForPresent that newer work is on the GPU.
    if (std::exchange(m_bFrameSubmitted, true))
        return;
    EndComposition();
    if (!m_peers.composition.IsFrameShownAgain())
        m_peers.context.Flush();
}

// pResult may be null. While the output is not ready, the work is flushed and the result is left
// as the caller passed it.
void CFramePresenter::Present(const PresentParams_t& params, PresentResult_t* pResult) {
    const CThreadWatchdogLocation location("CGraphicsDevice::Present");
    IHeadsetOutput& output = m_peers.output;
    m_bLastRenderWaitWasWait = params.eRenderWait == RenderWait_Wait;
    if (!std::exchange(m_bFrameSubmitted, false))
        EndComposition();
    // No frame was drawn into it.
    ClearBackBuffer();
    m_gpuTimer.MarkPresentBegin();
    m_bFrameShownAgain = m_peers.composition.IsFrameShownAgain();
    m_peers.composition.FlipGhostCorrection();
    if (!output.IsReady())
        return m_peers.context.Flush();

    // Queried once, so that the result and the frame refer to the same vsync. Without one, the
    // frame carries a counter and an age of 0.
    const auto vsync = m_vsync.Query();
    PresentResult_t result{.flStartTime = GetSecondsSinceStart(),
                           .flSecondsToVsync = m_vsync.GetSecondsToNext(vsync),
                           .bFullscreen = output.IsFullscreen()};
    double flSignalSeconds = 0.0;
    if (params.bWaitForGpuWork)
        flSignalSeconds = FinishGpuWork(result);
    else
        m_peers.composition.PresentMirrorWindow();

    const std::array<gpu::ITexture*, 4> layerTextures = GetLayerTextures();
    const OutputFrame_t frame{.params = params,
                              .ulVsyncCounter = vsync ? vsync->ulCounter : 0,
                              .flSecondsSinceVsync = vsync ? vsync->flSecondsSince : 0.0f,
                              .pSyncTexture = m_syncTexture.Get(),
                              .bSyncTextureLocked = m_syncTexture.IsLocked(),
                              .layerTextures = layerTextures};
    // Its end on the GPU is the frame's, in the same submission.
    if (output.GetTraits().bPresentWaitsForGpu)
        m_gpuTimer.MarkPresentEnd();
    result.flPresentCallTime = GetSecondsSinceStart();
    {
        VR_TRACE_SCOPE("CGraphicsDevice::Present", "bRenderWait=%s",
                       m_bLastRenderWaitWasWait ? "wait" : "nowait");
        m_bPresentIssued = output.Present(frame);
    }
    // Signalling the fence counts as part of the call: 0.4 ms of it and 1.1 ms in the output's
    // Present are reported as 1.5 ms.
    result.flPresentCallMs =
        1000.0 * (GetSecondsSinceStart() - result.flPresentCallTime + flSignalSeconds);

    if (m_bPresentIssued)
        PrepareNextFrame(frame);
    else
        m_bBackBufferToClear = true; // The frame is drawn again, into the same back buffer.
    if (output.GetTraits().bCountsFromPresent)
        m_vsync.Restart();
    result.unVsyncCounter = m_vsync.GetLast();
    if (pResult)
        *pResult = result;
}

double CFramePresenter::FinishGpuWork(PresentResult_t& result) {
    const CThreadWatchdogLocation location("CGraphicsDevice::WaitForGpuWork");
    // Marked before the wait below, which ends when the GPU reaches this mark. PrepareNextFrame
    // therefore makes none for a frame that was waited for.
    m_gpuTimer.MarkPresentEnd();

    const uint64_t ulCycle = m_presentFence.GetCount().ulTarget;
    // The mirror follows the application's frames, not the headset's.
    if (std::exchange(m_ulLastMirroredCycle, ulCycle) != ulCycle || ulCycle == 0 ||
        m_peers.bGraphicsDebuggerAttached) {
        m_peers.composition.PresentMirrorWindow();
    }

    const double flSignalStart = GetSecondsSinceStart();
    result.bPresentFenceSignaled = SignalPresentFence(ulCycle);
    const double flSignalSeconds = GetSecondsSinceStart() - flSignalStart;

    VR_TRACE_SCOPE("CGraphicsDevice::WaitForGpuWork", "Graphics");
    if (m_gpuTimer.WaitForPresentEnd()) {
        EtwWriteString("[Compositor] GPU work finished");
    } else {
        // A failed wait is reported and the frame is still presented; the caller learns only
        // whether the fence was signalled.
        m_gpuWaitProblems.Report(0, "Failed to wait for GPU work");
        EtwWriteString("[Compositor] FAILED: Wait for GPU work");
    }
    m_peers.composition.CompleteMirrorOverlay();
    return flSignalSeconds;
}

bool CFramePresenter::SignalPresentFence(uint64_t ulCycle) {
    // Without a signal, the flush still sends the marked work to the GPU before FinishGpuWork
    // waits for it.
    if (!m_presentFence.SignalInUse(ulCycle)) {
        m_peers.context.Flush();
        return false;
    }
    // If the shared state cannot be locked, publishing is skipped, yet the result is true, as it
    // speaks of the signal alone.
    if (const auto pState = m_peers.compositorState.Lock())
        m_presentFence.Publish(*pState);
    return true;
}

// All null when the output has a back buffer. Otherwise the slots are left scene, left resolve,
// right scene, right resolve, and the resolve slots stay null in the Scene layer mode.
std::array<gpu::ITexture*, 4> CFramePresenter::GetLayerTextures() const {
    if (m_peers.output.GetBackBuffer())
        return {};
    const CComposition& composition = m_peers.composition;
    const bool bSystemLayer =
        composition.GetDriverDirectLayerMode() != EDriverDirectLayerMode::Scene;
    std::array<gpu::ITexture*, 4> textures{};
    for (const vr::EVREye eEye : {vr::Eye_Left, vr::Eye_Right}) {
        textures[2 * eEye] = GetNative(composition.GetSceneTexture(eEye));
        if (bSystemLayer)
            textures[2 * eEye + 1] = GetNative(composition.GetResolveTexture(eEye));
    }
    return textures;
}

void CFramePresenter::PrepareNextFrame(const OutputFrame_t& frame) {
    const bool bWaited = frame.params.bWaitForGpuWork;
    if (!bWaited)
        m_gpuTimer.MarkPresentEnd();
    // Read may have to wait for the GPU, so it is called here only when the work was waited for
    // already. In the other case WaitForPresent reads the times later.
    m_peers.composition.ReadBackSceneTextureIndex(bWaited && m_gpuTimer.Read());

    // The vsync is queried anew, as time has passed in the output's Present. A lead of 0 makes
    // GetTimes subtract nothing.
    m_gpuTimer.MarkPostPresent(bWaited ? 0.0f : m_vsync.GetSecondsToNext(m_vsync.Query()));
    m_bBackBufferToClear = true;
    m_peers.output.OnPresentIssued(frame);
    // After a picture shown again the GPU has nothing to do until the next frame, which is most
    // likely that picture once more: the mark goes with that frame's submission.
    if (!bWaited && !m_bFrameShownAgain)
        m_peers.context.Flush();
}

/// The clear waits for the frame's first draw on the back buffer, whose render pass then begins
/// with it: on a software GPU a pass of its own for the clear costs a good part of a frame.
void CFramePresenter::ClearBackBuffer() {
    constexpr double k_flBlinksPerSecond = 1.5;

    IVRRenderer::Texture* pBackBuffer = m_peers.output.GetBackBuffer();
    // The exchange stands first, so the request is used up even when there is no back buffer to
    // clear.
    if (!std::exchange(m_bBackBufferToClear, false) || !pBackBuffer)
        return;
    const CThreadWatchdogLocation location("CGraphicsDevice::ClearBackbuffer");
    EtwWriteString("[Compositor] Clear BackBuffer");
    // The color changes every two thirds of a second: 0.5 s gives 0 and black, 0.7 s gives 1 and
    // red, 1.4 s gives 2 and black again.
    const bool bRed = m_bBlinkClearColor &&
                      static_cast<int64_t>(GetSecondsSinceStart() * k_flBlinksPerSecond) % 2 != 0;
    const float color[] = {bRed ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
    m_peers.context.GetRenderer().ClearTexture(pBackBuffer, color);
}

// Returns the vsyncs counted by Advance, or 0 with both outputs untouched when no present was
// issued since the last call. The seconds cover Advance alone, not the output's own wait before
// it.
uint32_t CFramePresenter::WaitForPresent(float* pflSeconds, PresentGpuTimes_t* pTimes) {
    const CThreadWatchdogLocation location("CGraphicsDevice::WaitForPresent");
    if (!std::exchange(m_bPresentIssued, false))
        return 0;
    {
        VR_TRACE_SCOPE("CGraphicsDevice::WaitForPresent", "Wait query");
        m_peers.output.WaitForPresent();
    }

    const OutputTraits_t& traits = m_peers.output.GetTraits();
    const double flStartTime = GetSecondsSinceStart();
    const uint32_t unVsyncs = m_vsync.Advance(!traits.bWaitsForVsync);
    if (pflSeconds)
        *pflSeconds = static_cast<float>(GetSecondsSinceStart() - flStartTime);

    VR_TRACE_SCOPE("CGraphicsDevice::WaitForPresent", "Read timestamps");
    // A frame submitted since is still on the GPU; its times are read after its own present.
    if (!m_bFrameSubmitted)
        m_gpuTimer.Read();
    // The total is 0 unless the render wait applied and drawing went straight to the immediate
    // context. The present's time is left out while a virtual display works on this device.
    if (pTimes) {
        *pTimes = m_gpuTimer.GetTimes(traits.bRenderWait && m_bLastRenderWaitWasWait &&
                                          !m_peers.context.IsDeferred(),
                                      !m_peers.bInProcessVirtualDisplay);
    }
    m_peers.composition.CountDownMirrorOverlay();
    return unVsyncs;
}
