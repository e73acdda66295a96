#include "scenemixer/output/directmodeoutput.h"

#include "os/clock.h"
#include "scenemixer/output/rendercontext.h"
#include "scenemixer/passes/initfailure.h"

vr::EVRInitError CDirectModeOutput::Init() {
    vr::EVRInitError eError = ListModes();
    if (!eError)
        eError = SetDisplayMode(m_setup.flPreferredRefreshRate);
    if (!eError)
        m_pDisplay->GetTraits(m_traits);
    return eError;
}

vr::EVRInitError CDirectModeOutput::ListModes() {
    std::vector<DisplayMode_t> modes;
    if (const vr::EVRInitError eError = m_pDisplay->GetModes(modes))
        return eError;

    LogInfo("Display modes:\n");
    for (const DisplayMode_t& mode : modes) {
        LogInfo("    width=%d height=%d refresh=%d/%d\n", mode.width, mode.height,
                mode.refreshRateNumerator, mode.refreshRateDenominator);
        if (std::cmp_equal(mode.width, m_setup.unWidth) &&
            std::cmp_equal(mode.height, m_setup.unHeight) && mode.GetRefreshRate() > 0.0f) {
            m_modes.push_back(mode);
            m_traits.refreshRates.push_back(mode.GetRefreshRate());
        }
    }
    return vr::VRInitError_None;
}

vr::EVRInitError CDirectModeOutput::SetDisplayMode(float flRefreshRate) {
    DisplayMode_t mode;
    if (!m_pDisplay->SelectMode(m_modes, flRefreshRate, mode)) {
        return FailInit(vr::VRInitError_Compositor_SelectDisplayMode,
                        "Failed to select a display mode!\n");
    }

    IDirectModeDisplay::Configuration_t configuration;
    if (const vr::EVRInitError eError = m_pDisplay->SetMode(mode, configuration))
        return eError;

    IVRRenderer& renderer = m_setup.context.GetRenderer();
    m_surfaces.clear();
    for (const gpu::CRef<gpu::ITexture>& pSurface : configuration.surfaces) {
        m_surfaces.emplace_back(renderer, renderer.ImportTextureFromNativeTexture(
                                              pSurface.Get(), vr::ColorSpace_Linear));
    }
    m_unCurrentSurface = 0;
    m_ulPresents = m_ulPresentsShown = 0;
    m_flRefreshRate = flRefreshRate;

    const float flRate = configuration.mode.GetRefreshRate();
    m_setup.timing.flFramePeriod = 1.0f / (flRate > 0.0f ? flRate : mode.GetRefreshRate());
    return vr::VRInitError_None;
}

IVRRenderer::Texture* CDirectModeOutput::GetBackBuffer() const {
    return m_surfaces.empty() ? nullptr : m_surfaces[m_unCurrentSurface].Get();
}

/// The old surfaces stay until new ones come, so that a frame always has somewhere to go.
void CDirectModeOutput::OnFrameBegin() {
    if (m_pDisplay->TakeDisplayChange()) {
        LogInfo("The headset's display changed; opening it again\n");
        m_bReopenPending = true;
    }
    if (m_bReopenPending && m_pDisplay->Reopen())
        m_bReopenPending = SetDisplayMode(m_flRefreshRate) != vr::VRInitError_None;
}

/// A present that the display did not take leaves nothing to wait for: its frame is drawn again
/// into the same surface, and the picture on the panel stays the one before.
bool CDirectModeOutput::Present(const OutputFrame_t& frame) {
    m_bLatestPresentShown = false;
    if (m_surfaces.empty() || !m_pDisplay->Present(m_unCurrentSurface, frame))
        return false;
    m_unCurrentSurface = (m_unCurrentSurface + 1) % m_surfaces.size();
    ++m_ulPresents;
    // The next frame is cleared and drawn into the current surface.
    WaitUntilCurrentSurfaceIsFree();
    return true;
}

/// Surfaces go in turn, so the current one was presented a round ago, and the one after it a
/// present later. Until that present is on the panel, the current surface may be scanned out still:
/// with two surfaces always, with more when the display is behind.
bool CDirectModeOutput::IsCurrentSurfaceFree() const {
    return m_ulPresentsShown + m_surfaces.size() >= m_ulPresents + 2;
}

/// The display's wait takes the latest present onto the panel, which frees every surface. One that
/// fails is asked again a frame later, for longer than a display takes to show or drop a frame
/// whose GPU work is slow.
void CDirectModeOutput::WaitUntilCurrentSurfaceIsFree() {
    constexpr std::chrono::seconds k_timeout{2};

    const os::CDeadline deadline{k_timeout};
    while (!IsCurrentSurfaceFree()) {
        if (m_pDisplay->WaitForPresent()) {
            OnLatestPresentEnded();
            m_bLatestPresentShown = true;
        } else if (m_setup.isQuitting()) {
            m_ulPresentsShown = m_ulPresents;
        } else if (deadline.HasPassed()) {
            LogInfo("The headset's display has not shown a frame for two seconds; drawing on\n");
            m_ulPresentsShown = m_ulPresents;
        } else {
            os::SleepFor(std::chrono::duration_cast<os::Duration>(
                std::chrono::duration<float>(m_setup.timing.flFramePeriod.load())));
        }
    }
}

/// The display's wait is not repeated for a present that Present has seen onto the panel.
void CDirectModeOutput::WaitForPresent() {
    if (std::exchange(m_bLatestPresentShown, false))
        return;
    if (m_pDisplay->WaitForPresent())
        OnLatestPresentEnded();
}

/// A dropped present's surface is drawn into again, as the one before it is still being shown.
void CDirectModeOutput::OnLatestPresentEnded() {
    if (m_pDisplay->TakeDroppedPresent() && m_ulPresents != 0) {
        m_unCurrentSurface = (m_unCurrentSurface + m_surfaces.size() - 1) % m_surfaces.size();
        --m_ulPresents;
    }
    m_ulPresentsShown = m_ulPresents;
}
