// The headset's encode surface: the compositor's swap textures and sync, and the passes that
// compose a frame's layers into the YUV 4:2:0 texture that is encoded.

#include "tethra/driver_tethra/video/trlhmddriverd3d11.h"

#include "tethra/driver_tethra/session/trldriverlog.h"

#include "vrcore/tracing.h"

#include <cstring>
#include <string>

namespace {

// The longest that a frame waits for the compositor to give up the sync texture.
constexpr auto k_syncTimeout = std::chrono::milliseconds(100);
// Acquire and release use the same key. A keyed mutex can be acquired only with the key it was
// last released with, so the compositor's side has to use this one too.
constexpr uint64_t k_ulSyncKey = 0;
struct SyncFailure_t {
    gpu::EResult eResult;
    const char* pchText;
};
constexpr SyncFailure_t k_acquireFailures[] = {
    {gpu::EResult::Failed, "[TRL] !!!! AcquireSync FAILED with E_FAIL"},
    {gpu::EResult::Abandoned, "[TRL] !!!! AcquireSync FAILED with WAIT_ABANDONED"},
    {gpu::EResult::Timeout, "[TRL] !!!! AcquireSync FAILED with WAIT_TIMEOUT"},
};
constexpr char k_pchAcquireUnknown[] = "[TRL] !!!! AcquireSync FAILED with unknown hr";
constexpr char k_pchReleaseFailed[] = "[tethra] !!!! ReleaseSync FAILED with E_FAIL";
constexpr char k_pchReleaseUnknown[] = "[tethra] !!!! ReleaseSync FAILED with unknown hr";

// Results that the table does not list, such as a new value of the enum, get the text for an
// unknown one.
const char* AcquireFailureText(gpu::EResult eResult) {
    for (const SyncFailure_t& failure : k_acquireFailures) {
        if (failure.eResult == eResult)
            return failure.pchText;
    }
    return k_pchAcquireUnknown;
}

} // namespace

void TRLHMDDriverD3D11::CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t* pDesc,
                                             vr::SwapTextureSet_t* pSet) {
    // Without a device nothing is written to pSet; the device exists only after Activate has made
    // it.
    if (!pDesc || !pSet || !m_pDevice)
        return;
    // Held to the end, so the present thread cannot draw while the sets and the encode target
    // change. UpdateEncodeTarget takes the context mutex inside it, and other code that needs both
    // must lock them in this order.
    const std::scoped_lock lock(PresentMutex());
    TRLLogMessage(false, "CreateSwapTextureSet: %dx%d(%d) %d", pDesc->unWidth, pDesc->unHeight,
                  pDesc->unFormat, pDesc->unSampleCount);
    SetRequestedTextureWidth(pDesc->unWidth);
    m_swapSets.Create(*m_pDevice, unPid, *pDesc, *pSet);
    UpdateEncodeTarget();
    TRLLogMessage(false, "TRLHMDDriverD3D11::CreateSwapTextureSet() completed.");
}

void TRLHMDDriverD3D11::DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) {
    const std::scoped_lock lock(PresentMutex());
    m_swapSets.Destroy(ulTexture);
}

void TRLHMDDriverD3D11::DestroyAllSwapTextureSets(uint32_t unPid) {
    const std::scoped_lock lock(PresentMutex());
    m_swapSets.DestroyAll(unPid);
}

void TRLHMDDriverD3D11::AcquireSync(vr::SharedTextureHandle_t ulSyncTexture) {
    VR_TRACE_SCOPE("TRLHMDDriverD3D11::AcquireSync", "%s", "");
    if (!m_pDevice)
        return;
    // The texture is opened only when the handle changes. The handle is stored even if opening
    // fails, so the same one is not tried again on each frame.
    if (ulSyncTexture != m_ulSyncHandle) {
        m_pSyncTexture = nullptr;
        m_ulSyncHandle = ulSyncTexture;
        if (ulSyncTexture != 0)
            m_pSyncTexture =
                m_pDevice->OpenSharedTexture(static_cast<gpu::SharedHandle_t>(ulSyncTexture));
    }
    // A plain pointer into m_pSyncTexture, valid only while that texture is kept. Null means that
    // this frame runs without sync, and ReleaseSync then has nothing to release.
    m_pHeldMutex = m_pSyncTexture ? m_pSyncTexture->GetKeyedMutex() : nullptr;
    if (!m_pHeldMutex)
        return;
    const gpu::EResult eResult = [&] {
        // The acquisition orders the context's later work behind the compositor's.
        const std::scoped_lock lock(m_pDevice->GetContextMutex());
        return m_pHeldMutex->AcquireSync(k_ulSyncKey, k_syncTimeout);
    }();
    if (eResult == gpu::EResult::Ok)
        return;
    const char* const pchText = AcquireFailureText(eResult);
    m_session.SendDebugText(pchText);
    // A timeout or an abandoned mutex goes out as debug text only; a plain failure is written to
    // the log as well.
    if (eResult == gpu::EResult::Failed)
        TRLLogMessage(false, "%s\n", pchText);
}

void TRLHMDDriverD3D11::ReleaseSync() {
    VR_TRACE_SCOPE("TRLHMDDriverD3D11::ReleaseSync", "%s", "");
    if (m_pHeldMutex) {
        const gpu::EResult eResult = [&] {
            const std::scoped_lock lock(m_pDevice->GetContextMutex());
            // The frame's commands must be sent before the mutex is given back, or the compositor
            // could write to the textures ahead of the reads still queued here.
            m_pDevice->GetImmediateContext().Flush();
            return m_pHeldMutex->ReleaseSync(k_ulSyncKey);
        }();
        if (eResult != gpu::EResult::Ok)
            m_session.SendDebugText(eResult == gpu::EResult::Failed ? k_pchReleaseFailed
                                                                    : k_pchReleaseUnknown);
        m_pHeldMutex = nullptr;
    }
    // Runs whether or not a mutex was held, so frames without sync are counted too.
    CountFrameOnGpu();
}

void TRLHMDDriverD3D11::CountFrameOnGpu() {
    if (!m_pDevice)
        return;
    // Made on first use with the value 0, which matches m_ulFramesSent before any frame.
    if (!m_pFramesDone)
        m_pFramesDone = m_pDevice->CreateFence(0, false);
    if (!m_pFramesDone)
        return;
    const std::scoped_lock lock(m_pDevice->GetContextMutex());
    // The signal is queued behind the frame's work, so the fence reaches n once the GPU has
    // finished frame n. The first frame signals 1.
    m_pDevice->GetImmediateContext().Signal(*m_pFramesDone, ++m_ulFramesSent);
}

bool TRLHMDDriverD3D11::IsGpuBehind() {
    // One unfinished frame is allowed. With 5 sent and 4 completed, 4 + 1 < 5 is false; with 3
    // completed, 3 + 1 < 5 is true and the GPU is behind. Before the fence exists the answer is
    // false.
    return m_pFramesDone && m_pFramesDone->GetCompletedValue() + 1 < m_ulFramesSent;
}

// An entry without a texture gives 0 by 0.
void TRLHMDDriverD3D11::GetTextureSize(const TRLSwapTextureEntry_t& entry, uint32_t& unWidth,
                                       uint32_t& unHeight) {
    unWidth = entry.pTexture ? entry.pTexture->GetDesc().unWidth : 0;
    unHeight = entry.pTexture ? entry.pTexture->GetDesc().unHeight : 0;
}

// The first two entries are the eyes' textures for the layer, the last two those for the clock.
// The clock is drawn after the layer, on top of it, and only when both of its entries are given.
// False means that nothing was drawn.
bool TRLHMDDriverD3D11::RenderLayer(uint32_t unLayer, bool bPrimary,
                                    const TRLSwapTextureEntry_t* const (&entries)[4]) {
    if (!m_passes.Target() || !FrameEncoder())
        return false;
    const std::scoped_lock lock(m_pDevice->GetContextMutex());
    gpu::IContext& context = m_pDevice->GetImmediateContext();
    // Evaluated for an eye when the passes ask for it. It captures this call's arguments by
    // reference, so the passes must not keep it after they return.
    const TRLEncodePasses::Constants constants = [&](uint32_t unEye) {
        return GetLayerShaderParams(unEye, unLayer, bPrimary);
    };
    m_passes.DrawLayer(context, unLayer, constants, entries[0], entries[1]);
    if (HasNoProfile() && entries[2] && entries[3])
        m_passes.DrawClock(context, constants, FrameIndex(), entries[2], entries[3]);
    return true;
}

void TRLHMDDriverD3D11::ClearRenderState() {
    if (!m_pDevice)
        return;
    const std::scoped_lock lock(m_pDevice->GetContextMutex());
    gpu::IContext& context = m_pDevice->GetImmediateContext();
    // Unbinds the targets and the rest of the state, so the context keeps no hold on the encode
    // target or the eyes' textures between frames.
    context.SetRenderTargets({}, nullptr);
    context.ClearState();
}

void TRLHMDDriverD3D11::UpdateEncodeTarget() {
    if (!m_pDevice)
        return;
    // New draw resources are filled through the context.
    const std::scoped_lock lock(m_pDevice->GetContextMutex());
    UpdateEncodeTargetSize();
    m_passes.CreateDrawResources(*m_pDevice);
}

// Works before Activate too: the passes are then given a null device, and the encoder is skipped.
void TRLHMDDriverD3D11::SetShaderVariant(int32_t nLayoutMode) {
    m_passes.SetVariant(m_pDevice.Get(), nLayoutMode);
    // The encoder takes the same layout: its frame size, slices and QP map follow from it.
    if (m_pVideoEnc)
        m_pVideoEnc->SetLayoutMode(nLayoutMode);
}

// The target takes its size from the encoder, so without one no target is made. Takes no lock of
// its own.
void TRLHMDDriverD3D11::CreateEncodeTextures() {
    ITRLFrameEncoder* const pEncoder = FrameEncoder();
    if (!m_pDevice || !pEncoder)
        return;
    m_passes.CreateTarget(*m_pDevice, static_cast<uint32_t>(pEncoder->GetFrameWidth()),
                          static_cast<uint32_t>(pEncoder->GetFrameHeight()), Uses10Bit());
}
