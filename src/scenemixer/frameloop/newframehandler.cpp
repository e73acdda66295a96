/*
 * Runs a thread that answers each finished frame of the application. It takes the mutex of the
 * shared sync texture, queues a GPU wait for the present fence on its own device, and gives the
 * mutex back behind that wait. The render thread supplies the value to wait for through
 * OnCompositionBegun. The fence and its watchdog are optional, and without a fence the mutex goes
 * back with no wait.
 */
#include "scenemixer/frameloop/newframehandler.h"

#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/output/keyedmutex.h"
#include "scenemixer/output/presentfence.h"
#include "vrcore/environment.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

namespace {

/// After this long without a frame the application may be gone, and its texture is let go.
constexpr uint32_t k_unIdleMs = 1000;

struct FenceOptions_t {
    bool bEnabled = true;
    uint32_t unWatchdogTimeoutMs = 0; ///< 0 for no watchdog.
};

// The fence stays on unless its variable is set and reads as 0. For the timeout, a negative number
// such as -5 becomes 0, which means no watchdog.
FenceOptions_t ReadFenceOptions() {
    FenceOptions_t options;
    const std::string sUseFence = GetEnvironmentVariableAsString("LUMETRA_USE_GPU_FENCE");
    if (!sUseFence.empty() && StringToInt32(sUseFence) == 0) {
        LogInfo("Found environment variable LUMETRA_USE_GPU_FENCE=0\n");
        options.bEnabled = false;
    }
    const std::string sTimeout = GetEnvironmentVariableAsString("LUMETRA_GPU_FENCE_TIMEOUT");
    if (!sTimeout.empty()) {
        options.unWatchdogTimeoutMs = std::max(StringToInt32(sTimeout), 0);
        LogInfo("Found environment variable LUMETRA_GPU_FENCE_TIMEOUT=%d\n",
                options.unWatchdogTimeoutMs);
    }
    return options;
}

} // namespace

CNewFrameHandler::~CNewFrameHandler() {
    // Set before the event, so that the thread sees it on waking and leaves instead of taking a
    // frame. The event is needed because the thread may be waiting without a timeout.
    m_bQuit = true;
    if (IsAlive())
        m_pFinishFrame->Set();
    if (m_pPresentFence) {
        CPresentFence& fence = m_loop.Device().GetPresentFence();
        // The fence is withdrawn from the shared state before its last signal, so that nobody
        // picks it up anew. The highest possible value then meets every wait already made on it.
        fence.Use(0);
        fence.Publish(*m_loop.LockState());
        // Whatever is waiting for the fence now, or is about to, would never get past it.
        m_loop.Device().SignalPresentFence(m_pPresentFence->GetSharedHandle(), UINT64_MAX);
    }
    // Comes last, since the thread uses the members that are destroyed after this.
    Join();
}

bool CNewFrameHandler::Init() {
    m_pFinishFrame = k_finishFrameEvent.Open();
    // On the same adapter as the compositor's device, because the two share the fence and work
    // with shared textures.
    m_pDevice =
        gpu::CreateDevice({.ulAdapterLuid = m_loop.Device().GetDevice().GetAdapter().ulLuid});
    if (!m_pFinishFrame || !m_pDevice)
        return false;
    // Not part of the result: the handler also works without a fence.
    CreatePresentFence();
    return true;
}

void CNewFrameHandler::CreatePresentFence() {
    // Static, so the environment is read once per process and later handlers use the same options.
    static const FenceOptions_t s_options = ReadFenceOptions();
    if (s_options.bEnabled)
        m_pPresentFence = m_pDevice->CreateFence(0, true);
    if (!m_pPresentFence)
        return;

    const uint64_t ulFence = m_pPresentFence->GetSharedHandle();
    if (s_options.unWatchdogTimeoutMs != 0) {
        m_pWatchdog = std::make_unique<CGpuFenceWatchdog>(
            [&device = m_loop.Device(), ulFence](uint64_t ulValue) {
                return device.SignalPresentFence(ulFence, ulValue);
            },
            s_options.unWatchdogTimeoutMs);
        m_pWatchdog->Start();
    }

    CPresentFence& fence = m_loop.Device().GetPresentFence();
    fence.Use(ulFence);
    fence.Publish(*m_loop.LockState());
    // No composition has begun against this fence yet, and a wait for 0 is met at once.
    m_ulComposingFenceValue = 0;
}

void CNewFrameHandler::OnFrameComposed() {
    if (m_pWatchdog)
        m_pWatchdog->OnFrameComposed();
}

int CNewFrameHandler::Run() {
    SetPriority(k_nThreadPriorityTimeCritical);
    SetName("NewFrameHandler");
    while (!m_bQuit) {
        // With no texture held there is nothing to let go, so the wait has no timeout. A timeout
        // drops the texture, and the next frame opens it again.
        if (!m_pFinishFrame->Wait(m_pSyncTexture ? k_unIdleMs : k_unWaitForever))
            m_pSyncTexture = nullptr;
        else if (!m_bQuit)
            TakeFrame();
    }
    LogInfo("NewFrameHandler thread ending\n");
    return 0;
}

void CNewFrameHandler::TakeFrame() {
    const vr::SharedTextureHandle_t ulSyncTexture = m_loop.LockState()->ulSyncTexture;
    // The handoff is reported even without a texture, since the application would otherwise go on
    // waiting for it.
    if (ulSyncTexture == 0)
        return m_handoffComplete.Set();

    gpu::IKeyedMutex* pMutex = AcquireSync(ulSyncTexture);
    // Read once the mutex is held, which is once the application's new texture index is written:
    // every composition that begins later reads this frame or a newer one.
    const uint64_t ulFenceValue = m_ulComposingFenceValue;
    // Set whether or not the mutex was acquired, and before the fence wait is queued, so that
    // neither a failure nor the GPU's progress holds up the handoff.
    m_handoffComplete.Set();
    if (!pMutex) {
        LogInfo("NewFrameHandler: Failed to acquire lock on texture");
        return EtwWriteString("[NewFrameHandler] Failed to acquire lock on texture!");
    }

    if (m_pPresentFence) {
        // Queued on the GPU, so this thread does not block. The release below is issued on the
        // same device after it, and so takes effect for the application only once the fence has
        // reached the value.
        m_pDevice->GetImmediateContext().Wait(*m_pPresentFence, ulFenceValue);
        if (m_pWatchdog)
            m_pWatchdog->Expect(ulFenceValue);
    }
    VR_TRACE_SCOPE("CNewFrameHandler::ReleaseSync", "%s", "");
    pMutex->ReleaseSync(0);
}

void CNewFrameHandler::OnCompositionBegun() {
    m_ulComposingFenceValue = GetComposingFenceValue(m_loop.Device().GetPresentFence().GetCount());
}

uint64_t GetComposingFenceValue(const PresentFenceCount_t& count) {
    // With target and signalled both at 7, nothing is outstanding and the next composition will
    // signal 8. With the target at 8 and 7 signalled, the running start has already moved the
    // target, and the answer is 8 again.
    return count.ulTarget + (count.ulSignalled == count.ulTarget ? 1 : 0);
}

// A caller that gets a mutex holds it and has to release it with key 0.
gpu::IKeyedMutex* CNewFrameHandler::AcquireSync(vr::SharedTextureHandle_t ulSyncTexture) {
    VR_TRACE_SCOPE("CNewFrameHandler::AcquireSync", "%s", "");
    const auto hSyncTexture = static_cast<gpu::SharedHandle_t>(ulSyncTexture);
    // The opened texture is kept from frame to frame and opened anew only when the application
    // hands over another handle.
    if (!m_pSyncTexture || m_pSyncTexture->GetSharedHandle() != hSyncTexture)
        m_pSyncTexture = m_pDevice->OpenSharedTexture(hSyncTexture);

    if (gpu::IKeyedMutex* pMutex = m_pSyncTexture ? m_pSyncTexture->GetKeyedMutex() : nullptr) {
        // A frame not taken leaves the application free to write into the textures that the
        // compositor reads, unheld by the present fence.
        const gpu::EResult eResult = pMutex->AcquireSync(0, k_handOverTimeout);
        // An abandoned mutex is held all the same: its former owner went away without releasing
        // it. Treating that as a failure would leave it locked.
        if (eResult == gpu::EResult::Ok || eResult == gpu::EResult::Abandoned)
            return pMutex;
    }
    EtwWriteString("[NewFrameHandler] AcquireSync FAILED!!!");
    return nullptr;
}
