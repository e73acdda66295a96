#include "rtpanel/scanout/timedpanel.h"

#include "gpu/interop.h"

using namespace std::chrono_literals;

namespace {

constexpr gpu::Timeout_t k_copyTimeout = 10s;

/// A panel has no alpha.
void CopyAsOpaqueRgba(const gpu::Mapped_t& source, const gpu::TextureDesc_t& desc,
                      uint8_t* pTarget) {
    const bool bBlueFirst =
        gpu::GetFormatInfo(desc.eFormat)->eFamily == gpu::EFormat::B8G8R8A8_Typeless;
    for (size_t y = 0; y < desc.unHeight; ++y) {
        const uint8_t* pPixel = static_cast<const uint8_t*>(source.pData) + y * source.unRowPitch;
        for (uint32_t x = 0; x < desc.unWidth; ++x, pPixel += Image_t::k_unPixelSize) {
            *pTarget++ = pPixel[bBlueFirst ? 2 : 0];
            *pTarget++ = pPixel[1];
            *pTarget++ = pPixel[bBlueFirst ? 0 : 2];
            *pTarget++ = UINT8_MAX;
        }
    }
}

} // namespace

std::unique_ptr<CTimedPanel> CTimedPanel::Create(std::unique_ptr<CPanelConnector> pConnector) {
    if (!pConnector || !pConnector->Claim())
        return nullptr;
    std::unique_ptr<CTimedPanel> pPanel(new CTimedPanel);
    pPanel->m_pConnector = std::move(pConnector);
    pPanel->m_pDevice = gpu::CreateDevice();
    if (!pPanel->m_pDevice)
        return nullptr;
    pPanel->m_pCopyFence = pPanel->m_pDevice->CreateFence(0, false);
    pPanel->m_pCapture =
        CPanelCaptureService::Start(pPanel->m_pConnector->GetDescription(),
                                    std::bind_front(&CTimedPanel::CaptureShownFrame, pPanel.get()));
    return pPanel->m_pCopyFence && pPanel->m_pCapture ? std::move(pPanel) : nullptr;
}

bool CTimedPanel::CreateSurfaces(gpu::EFormat eFormat, uint32_t unCount) {
    const PanelDescription_t& panel = m_pConnector->GetDescription();
    std::vector<gpu::CRef<gpu::ITexture>> surfaces(unCount);
    for (gpu::CRef<gpu::ITexture>& pSurface : surfaces) {
        pSurface = m_pDevice->CreateTexture(
            {.unWidth = panel.unWidth,
             .unHeight = panel.unHeight,
             .eFormat = eFormat,
             .unBindFlags = gpu::Bind_RenderTarget | gpu::Bind_ShaderResource,
             .unMiscFlags = gpu::Misc_Shared});
        if (!pSurface)
            return false;
    }
    const std::scoped_lock lock(m_frameMutex);
    m_surfaces = std::move(surfaces);
    m_unCurrentSurface = 0;
    return true;
}

uint64_t CTimedPanel::Present() {
    WaitForPresent();

    std::unique_lock lock(m_frameMutex);
    const CPanelCaptureService::Shown_t shown{m_pConnector->GetClock().GetNext().ulCounter,
                                              m_latest.shown.ulNumber + 1};
    m_previous = std::exchange(m_latest, {&GetCurrentSurface(), shown});
    m_unCurrentSurface = (m_unCurrentSurface + 1) % m_surfaces.size();
    m_readEnded.wait(lock, [&] { return m_pBeingRead != &GetCurrentSurface(); });
    return shown.ulVsync;
}

uint64_t CTimedPanel::Present(uint32_t unSurface) {
    WaitForPresent();
    std::unique_lock lock(m_frameMutex);
    m_unCurrentSurface = unSurface % m_surfaces.size();
    m_bCallerChoosesSurfaces = true;
    lock.unlock();
    return Present();
}

Vsync_t CTimedPanel::WaitForPresent(uint32_t unFurtherVsyncs) {
    std::unique_lock lock(m_frameMutex);
    const uint64_t ulAwaited = m_latest.shown.ulVsync + unFurtherVsyncs;
    lock.unlock();

    for (;;) {
        const CVsyncClock clock = m_pConnector->GetClock();
        const Vsync_t last = clock.GetLast();
        if (last.ulCounter >= ulAwaited)
            return last;
        os::SleepUntilTicks(clock.Get(last.ulCounter + 1).nTicks);
        if (!m_pConnector->IsPluggedIn())
            return last; // The clock may be another panel's by now.
    }
}

CTimedPanel::Frame_t CTimedPanel::GetShownFrame() const {
    const bool bFlipped = m_pConnector->GetClock().GetLast().ulCounter >= m_latest.shown.ulVsync;
    return bFlipped ? m_latest : m_previous;
}

CPanelCaptureService::Shown_t CTimedPanel::CaptureShownFrame(std::span<uint8_t> pixels) {
    const CPanelCaptureService::Shown_t shown = ReadShownFrame(pixels);
    // A capture is rare and its staging texture is the panel's size: it goes with each capture.
    m_pStaging = nullptr;
    return shown;
}

/// A surface may be drawn into again once its frame has left the panel, even while it is being
/// copied, and presented again before the copy has ended. So a copy counts when its frame is still
/// on the panel after the copy has ended: then it was there all along. It also counts when nobody
/// could draw into the surface meanwhile: when the panel hands the surfaces out in turn and had not
/// handed this one out yet, as a present waits for a read of the surface that it hands out.
CPanelCaptureService::Shown_t CTimedPanel::ReadShownFrame(std::span<uint8_t> pixels) {
    const os::CDeadline deadline{k_copyTimeout};
    for (bool bFirst = true; bFirst || !deadline.HasPassed(); bFirst = false) {
        // Straight after a vsync, a copy has the whole period before the next flip.
        if (!bFirst)
            os::SleepUntilTicks(m_pConnector->GetClock().GetNext().nTicks);

        std::unique_lock lock(m_frameMutex);
        const Frame_t frame = GetShownFrame();
        if (!frame.pSurface)
            return {};
        const bool bHeldBack = !m_bCallerChoosesSurfaces && !m_surfaces.empty() &&
                               frame.pSurface.Get() != &GetCurrentSurface();
        m_pBeingRead = frame.pSurface.Get();
        lock.unlock();

        const bool bCopied = CopyToStaging(*frame.pSurface);
        lock.lock();
        m_pBeingRead = nullptr;
        const bool bWhole = bHeldBack || GetShownFrame().shown.ulNumber == frame.shown.ulNumber;
        lock.unlock();
        m_readEnded.notify_all();

        if (!bCopied)
            return {};
        if (bWhole)
            return ReadStaging(pixels) ? frame.shown : CPanelCaptureService::Shown_t{};
    }
    return {};
}

bool CTimedPanel::CopyToStaging(gpu::ITexture& surface) {
    const gpu::TextureDesc_t& desc = surface.GetDesc();
    if (!m_pStaging || m_pStaging->GetDesc().eFormat != desc.eFormat) {
        m_pStaging = m_pDevice->CreateTexture({.unWidth = desc.unWidth,
                                               .unHeight = desc.unHeight,
                                               .eFormat = desc.eFormat,
                                               .eUsage = gpu::EUsage::Staging,
                                               .unCpuAccessFlags = gpu::CpuAccess_Read});
    }
    if (!m_pStaging)
        return false;

    auto lock = LockContext();
    gpu::IContext& context = m_pDevice->GetImmediateContext();
    context.CopyResource(*m_pStaging, surface);
    context.Signal(*m_pCopyFence, ++m_ulCopies);
    context.Flush();
    lock.unlock(); // The presenter may need the context meanwhile.
    if (!m_pCopyFence->WaitForValue(m_ulCopies, k_copyTimeout))
        return false;
    // The compositor draws into the surface through a mapping of its own.
    gpu::GiveBackMappedPages(surface);
    return true;
}

bool CTimedPanel::ReadStaging(std::span<uint8_t> pixels) {
    auto lock = LockContext();
    gpu::IContext& context = m_pDevice->GetImmediateContext();
    gpu::Mapped_t mapped;
    if (context.Map(*m_pStaging, 0, gpu::EMapType::Read, mapped) != gpu::EResult::Ok)
        return false;
    lock.unlock();
    CopyAsOpaqueRgba(mapped, m_pStaging->GetDesc(), pixels.data());
    lock.lock();
    context.Unmap(*m_pStaging, 0);
    return true;
}
