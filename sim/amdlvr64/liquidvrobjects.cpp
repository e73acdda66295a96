/*
 * Carries frames from the application's device to the panel and paces both by the panel's vsync
 * clock. Opening a display claims the panel, makes its surfaces and starts a thread; the
 * application then draws into a surface, submits a fence, waits for it and presents. Presenting
 * turns that fence into one that passes when the frame is shown. Render waits go another way: they
 * queue semaphores under the display's mutex, and the thread lifts them at the next vsync.
 * Settings in the vendor control block can make many of these calls fail.
 */
#include "amdlvr64/liquidvrobjects.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The panel's blanking, as a display of its size would have it.
constexpr uint32_t k_unHorizontalBlank = 160;
constexpr uint32_t k_unVerticalBlank = 40;

// Unchecked, so the object must be one that this library made; any other would be undefined
// behaviour.
template <typename Derived, typename Interface>
Derived* Cast(Interface* pObject) {
    return static_cast<Derived*>(pObject);
}

const std::optional<CVendorControl>& GetControl() {
    // Opened once, on first use, and the result is kept, even if there was no block then. The
    // object is never destroyed, so threads and destructors that run late in the process's exit
    // can still read it.
    static const std::optional<CVendorControl>& s_control = *new auto(CVendorControl::Open());
    return s_control;
}

} // namespace

bool IsUnplugged() {
    return GetControl() && GetControl().value()->bUnplugged != 0;
}

// The argument is a bit or a set of bits; one in common with the test's mask is enough.
bool IsFailing(uint32_t unCall) {
    return GetControl() && (GetControl().value()->unFailingVulkanCalls & unCall) != 0;
}

uint64_t GetFileVersionOverride() {
    return GetControl() ? GetControl().value()->ulLiquidVRFileVersion : 0;
}

// Forgets an earlier present, so that Wait goes back to watching the GPU, and signals a value that
// was not used before.
void CFence::Submit(gpu::IContext& context) {
    m_nShownTicks = 0;
    context.Signal(*m_pFence, ++m_ulSubmitted);
    // Without the flush the signal could stay in the context's buffer while a CPU wait for it runs
    // out.
    context.Flush();
}

void CFence::ShowAt(const CVsyncClock& clock, uint64_t ulVsync) {
    m_nShownTicks = clock.Get(ulVsync).nTicks;
}

// After a present the clock decides, not the GPU. If the frame shows in 5 ms, a wait of 2 ms
// sleeps those 2 ms and returns ALVR_TIMEOUT, while one of 10 ms sleeps 5 and returns ALVR_OK.
ALVR_RESULT CFence::Wait(uint32_t unMilliseconds) {
    const auto timeout = std::chrono::milliseconds(unMilliseconds);
    if (const int64_t nShown = m_nShownTicks) {
        const os::CDeadline deadline{timeout};
        os::SleepUntilTicks(std::min(nShown, deadline.Ticks()));
        return os::GetTicks() >= nShown ? ALVR_OK : ALVR_TIMEOUT;
    }
    return m_pFence->WaitForValue(m_ulSubmitted, timeout) ? ALVR_OK : ALVR_TIMEOUT;
}

ALVR_RESULT CDevice::CreateFence(IALVRFence** ppFence) {
    gpu::CRef<gpu::IFence> pFence = ppFence ? m_pDevice->CreateFence(0, false) : nullptr;
    if (!pFence)
        return ALVR_FAIL;
    *ppFence = new CFence(std::move(pFence));
    return ALVR_OK;
}

ALVR_RESULT CDevice::SubmitFence(IALVRFence* pFence) {
    if (!pFence)
        return ALVR_INVALID_ARGUMENT;
    // The immediate context runs its commands in order, so the fence passes only after the work
    // already given to it.
    Cast<CFence>(pFence)->Submit(m_pDevice->GetImmediateContext());
    return ALVR_OK;
}

ALVR_RESULT CDevice::CreateGpuSemaphore(IALVRGpuSemaphore** ppSemaphore) {
    if (IsFailing(VendorVulkanCall_CreateGpuSemaphore))
        return ALVR_FAIL;
    gpu::CRef<gpu::IFence> pFence = ppSemaphore ? m_pDevice->CreateFence(0, false) : nullptr;
    if (!pFence)
        return ALVR_FAIL;
    *ppSemaphore = new CGpuSemaphore(std::move(pFence));
    return ALVR_OK;
}

ALVR_RESULT CDevice::GpuWait(uint32_t unFlags, uint64_t ulValue, IALVRGpuSemaphore* pSemaphore) {
    if (!pSemaphore || unFlags != 0 || ulValue != 0)
        return ALVR_INVALID_ARGUMENT;
    const auto* pGpuSemaphore = Cast<CGpuSemaphore>(pSemaphore);
    // Waits for the number that the last RenderWait requested, so that call must come first;
    // otherwise the GPU waits for a value from an earlier round and is not held back.
    m_pDevice->GetImmediateContext().Wait(pGpuSemaphore->GetFence(), pGpuSemaphore->GetRequested());
    return ALVR_OK;
}

ALVR_RESULT CSurface::GetApiResource(uint32_t unKind, void** ppResource) {
    if (unKind != ALVRResource_D3D11Texture || !ppResource)
        return ALVR_INVALID_ARGUMENT;
    *ppResource = m_pTexture.Get();
    return ALVR_OK;
}

CDisplay::~CDisplay() {
    // Assigning an empty jthread asks the old thread to stop and joins it. This must come first,
    // since the thread uses the queue and the panel, and it can last until the next vsync.
    m_vsyncThread = {};
    for (CGpuSemaphore* pSemaphore : m_waiting) {
        pSemaphore->Lift();
        pSemaphore->Release();
    }
    if (m_pDevice)
        m_pDevice->Release();
}

// A display that was never opened counts as gone too, so callers that pass this test may use
// m_pPanel.
bool CDisplay::IsGone() const {
    return !m_pPanel || !m_pPanel->GetConnector().IsPluggedIn() || IsUnplugged();
}

ALVR_RESULT CDisplay::GetAdapterLuid(uint64_t* pulLuid) {
    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    if (!pulLuid || adapters.empty())
        return ALVR_FAIL;
    *pulLuid = adapters.front().ulLuid;
    return ALVR_OK;
}

ALVR_RESULT CDisplay::Open(IALVRDevice* pDevice) {
    const std::scoped_lock lock(m_mutex);
    if (!pDevice)
        return ALVR_INVALID_ARGUMENT;
    // A display opens once; a second call fails while the panel is held.
    if (m_pPanel || IsUnplugged())
        return ALVR_FAIL;
    auto pConnector = CPanelConnector::Find();
    // The connector is looked up again, and its panel may differ from the one this display was
    // made for; the vendor id has to match.
    if (!pConnector || pConnector->GetDescription().eLink != EPanelLink::DirectMode ||
        pConnector->GetDescription().nEdidVendorId != m_panel.nEdidVendorId)
        return ALVR_FAIL;
    m_pPanel = CTimedPanel::Create(std::move(pConnector));
    if (!m_pPanel || !m_pPanel->CreateSurfaces(gpu::EFormat::B8G8R8A8_UNorm, k_unSurfaceCount)) {
        // Dropping the half-made panel leaves the display closed, so Open can be tried again.
        m_pPanel = nullptr;
        return ALVR_FAIL;
    }
    m_pDevice = Cast<CDevice>(pDevice);
    m_pDevice->AddRef();
    // Started last, when the panel it reads is in place. It first needs the mutex held here, so it
    // can't run ahead of this call.
    m_vsyncThread = std::jthread(std::bind_front(&CDisplay::LiftAtVsyncs, this));
    return ALVR_OK;
}

ALVR_RESULT CDisplay::GetDisplayMode(ALVRDisplayTiming_t* pTiming) {
    const std::scoped_lock lock(m_mutex);
    if (!pTiming || !m_pPanel)
        return ALVR_INVALID_ARGUMENT;
    // The pixel clock counts blanking as well: 2000 x 1000 at 90 Hz gives 2160 * 1040 * 90 / 1000
    // = 202176 kHz. The product is 32 bits wide before the division and must fit.
    const uint32_t unRate = m_pPanel->GetConnector().GetClock().GetRate();
    *pTiming = {.unHorizontalActive = m_panel.unWidth,
                .unHorizontalBlanking = k_unHorizontalBlank,
                .unVerticalActive = m_panel.unHeight,
                .unVerticalBlanking = k_unVerticalBlank,
                .unPixelClockKHz = (m_panel.unWidth + k_unHorizontalBlank) *
                                   (m_panel.unHeight + k_unVerticalBlank) * unRate / 1000};
    return ALVR_OK;
}

ALVR_RESULT CDisplay::CreatePresentableSurface(const ALVRSurfaceDesc_t* pDesc,
                                               IALVRSurface** ppSurface) {
    const std::scoped_lock lock(m_mutex);
    if (!pDesc || !ppSurface || !m_pPanel || pDesc->unUsage != 5 || pDesc->unApiSupport != 2 ||
        pDesc->unFormat != static_cast<uint32_t>(gpu::EFormat::B8G8R8A8_UNorm))
        return ALVR_INVALID_ARGUMENT;
    // A test may allow fewer surfaces than the panel has. Surfaces made are counted and never
    // given back, so releasing one does not free its place.
    const uint32_t unMost =
        GetControl() ? GetControl().value()->LimitSurfaces(k_unSurfaceCount) : k_unSurfaceCount;
    if (m_unSurfacesMade >= unMost)
        return ALVR_NOT_SUPPORTED;
    const uint32_t unSurface = m_unSurfacesMade;
    // Opens the panel's own surface on the application's device, so what is drawn there needs no
    // copy to reach the panel.
    gpu::CRef<gpu::ITexture> pTexture = m_pDevice->GetD3DDevice().OpenSharedTexture(
        m_pPanel->GetSurfaces()[unSurface]->GetSharedHandle());
    if (!pTexture)
        return ALVR_FAIL;
    // Counted only after success, so a failed call leaves the same surface for the next try.
    ++m_unSurfacesMade;
    *ppSurface = new CSurface(unSurface, std::move(pTexture));
    return ALVR_OK;
}

ALVR_RESULT CDisplay::Present(IALVRSurface* pSurface, bool, IALVRFence* pFence) {
    if (!pSurface || !pFence)
        return ALVR_INVALID_ARGUMENT;
    if (IsGone())
        return ALVR_DISPLAY_CHANGED;
    if (const auto& control = GetControl(); control && (*control)->bLiquidVRPresentsFail)
        return ALVR_FAIL;
    // The fence said that the GPU has drawn the surface.
    const uint64_t ulVsync = m_pPanel->Present(Cast<CSurface>(pSurface)->GetPanelSurface());
    // From here on the fence's Wait lasts until the vsync that shows this frame, until it is
    // submitted again.
    Cast<CFence>(pFence)->ShowAt(m_pPanel->GetConnector().GetClock(), ulVsync);
    return ALVR_OK;
}

ALVR_RESULT CDisplay::RenderWait(IALVRGpuSemaphore* pSemaphore, uint32_t unFlags) {
    if (!pSemaphore || unFlags != 0)
        return ALVR_INVALID_ARGUMENT;
    auto* pGpuSemaphore = Cast<CGpuSemaphore>(pSemaphore);
    const std::scoped_lock lock(m_mutex);
    if (!m_pPanel)
        return ALVR_FAIL;
    // Returns without blocking the CPU. The number is raised under the mutex and before queueing,
    // so the thread can't lift the semaphore with the old value; the reference keeps it alive
    // until then.
    pGpuSemaphore->Request();
    pGpuSemaphore->AddRef();
    m_waiting.push_back(pGpuSemaphore);
    m_waitingAdded.notify_one();
    return ALVR_OK;
}

ALVR_RESULT CDisplay::GetVsyncInfo(ALVRVsyncInfo_t* pInfo) {
    if (!pInfo)
        return ALVR_INVALID_ARGUMENT;
    if (IsGone())
        return ALVR_DISPLAY_CHANGED;
    const Vsync_t vsync = m_pPanel->GetConnector().GetClock().GetLast();
    *pInfo = {.ulVsyncCounter = vsync.ulCounter,
              .ulVsyncTicks = static_cast<uint64_t>(vsync.nTicks)};
    return ALVR_OK;
}

void CDisplay::LiftAtVsyncs(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    // Ends only when a stop is requested and the queue is empty, so semaphores still queued at a
    // stop are lifted first.
    while (m_waitingAdded.wait(lock, stop, [&] { return !m_waiting.empty(); })) {
        const int64_t nVsync = m_pPanel->GetConnector().GetClock().GetNext().nTicks;
        // Sleeping with the mutex held would block RenderWait and the display's other locked calls
        // for up to a frame.
        lock.unlock();
        os::SleepUntilTicks(nVsync);
        lock.lock();
        // Takes the whole queue at once, including semaphores added during the sleep, and leaves
        // it empty for the next round.
        for (CGpuSemaphore* pSemaphore : std::exchange(m_waiting, {})) {
            pSemaphore->Lift();
            pSemaphore->Release();
        }
    }
}
