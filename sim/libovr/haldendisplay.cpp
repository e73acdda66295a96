/*
 * Puts eye images on a headset's panel and gives the vsync clock that paces the frames. Connect
 * plugs a panel in and builds the timed panel on it; Show opens the callers' shared textures on
 * that panel's device, copies viewports into the two halves of the current surface, waits for the
 * copies and presents. The timed panel, the opened textures and the surface layout belong together
 * under one mutex: textures are dropped with the panel whose device opened them, and a new panel
 * starts without a layout.
 */
#include "libovr/haldendisplay.h"

#include <algorithm>
#include <cmath>

namespace {

/// The headset's display identification names this maker.
constexpr int32_t k_nEdidVendorId = 0xD23E;
constexpr uint32_t k_unDefaultRate = 90;
/// Images of chains that went are opened again rather than kept without end.
constexpr size_t k_unMaxOpenImages = 64;

bool IsPanelFamily(gpu::EFormat eFamily) {
    return eFamily == gpu::EFormat::R8G8B8A8_Typeless || eFamily == gpu::EFormat::B8G8R8A8_Typeless;
}

} // namespace

CHaldenDisplay& CHaldenDisplay::Get() {
    static CHaldenDisplay s_display;
    return s_display;
}

void CHaldenDisplay::Connect(const OvrHmdDesc_t& desc) {
    const std::lock_guard lock(m_mutex);
    // A rate of 89.6 becomes 90. One that rounds to 0, lies above the panel's maximum or is not a
    // number fails the range test and takes the default.
    const float flRate = std::round(desc.flDisplayRefreshRate);
    m_unRate = flRate >= 1 && flRate <= PanelDescription_t::k_unMaxRate
                   ? static_cast<uint32_t>(flRate)
                   : k_unDefaultRate;
    // A panel that is still plugged in keeps its images and surfaces, so a repeated call changes
    // only m_unRate.
    if (m_pPanel && m_pPanel->GetConnector().IsPluggedIn())
        return;
    m_pPanel = nullptr;
    m_openImages.clear();
    // A negative size is raised to 0 first, since the cast would turn -1 into 4294967295.
    PanelDescription_t panel{.eLink = EPanelLink::Driver,
                             .nEdidVendorId = k_nEdidVendorId,
                             .unWidth = static_cast<uint32_t>(std::max(desc.resolution.nWidth, 0)),
                             .unHeight =
                                 static_cast<uint32_t>(std::max(desc.resolution.nHeight, 0))};
    panel.rates[0] = m_unRate;
    m_pPanel = CTimedPanel::Create(CPanelConnector::PlugIn(panel, m_unRate));
    // Unknown equals no layout that IsPanelFamily accepts, so the first usable image makes Show
    // create surfaces on the new panel.
    m_eSurfaceFamily = gpu::EFormat::Unknown;
}

void CHaldenDisplay::Disconnect() {
    const std::lock_guard lock(m_mutex);
    m_openImages.clear();
    m_pPanel = nullptr;
}

CVsyncClock CHaldenDisplay::GetClock() {
    const std::lock_guard lock(m_mutex);
    if (m_pPanel)
        return m_pPanel->GetConnector().GetClock();
    // The frame loop needs vsyncs even without a panel, so they run at the rate from the last
    // Connect, or at 90 before the first.
    return CVsyncClock({}, m_unRate);
}

gpu::ITexture* CHaldenDisplay::OpenImage(gpu::SharedHandle_t hImage) {
    if (const auto found = m_openImages.find(hImage); found != m_openImages.end())
        return found->second.Get();
    gpu::CRef<gpu::ITexture> pImage = m_pPanel->GetDevice().OpenSharedTexture(hImage);
    if (!pImage)
        return nullptr;
    if (m_openImages.size() >= k_unMaxOpenImages)
        m_openImages.clear();
    return (m_openImages[hImage] = std::move(pImage)).Get();
}

void CHaldenDisplay::Show(std::span<const EyeImage_t> images) {
    std::unique_lock lock(m_mutex);
    if (!m_pPanel || !m_pPanel->GetConnector().IsPluggedIn())
        return;
    {
        const auto context = m_pPanel->LockContext();
        std::vector<std::pair<const EyeImage_t*, gpu::ITexture*>> opened;
        for (const EyeImage_t& eye : images) {
            if (gpu::ITexture* pImage = OpenImage(eye.hImage))
                opened.emplace_back(&eye, pImage);
        }
        // The panel takes the layout of the first image, so that its rows copy as they are.
        for (const auto& [pEye, pImage] : opened) {
            const gpu::EFormat eFamily = gpu::GetFormatInfo(pImage->GetDesc().eFormat)->eFamily;
            if (!IsPanelFamily(eFamily) || eFamily == m_eSurfaceFamily)
                continue;
            const gpu::EFormat eSurface = eFamily == gpu::EFormat::B8G8R8A8_Typeless
                                              ? gpu::EFormat::B8G8R8A8_UNorm
                                              : gpu::EFormat::R8G8B8A8_UNorm;
            if (!m_pPanel->CreateSurfaces(eSurface))
                return;
            m_eSurfaceFamily = eFamily;
            break;
        }
        if (m_pPanel->GetSurfaces().empty())
            return;
        gpu::IContext& immediate = m_pPanel->GetDevice().GetImmediateContext();
        gpu::ITexture& surface = m_pPanel->GetCurrentSurface();
        for (const auto& [pEye, pImage] : opened) {
            // An image in the other layout is left out, as its bytes copied unchanged would swap
            // red and blue.
            if (gpu::GetFormatInfo(pImage->GetDesc().eFormat)->eFamily == m_eSurfaceFamily)
                CopyEye(immediate, surface, *pEye, *pImage);
        }
        // The panel shows the surface at the next vsync, so the copies must be done by then.
        immediate.WaitForIdle();
    }
    CTimedPanel& panel = *m_pPanel;
    lock.unlock();
    panel.Present();
}

// Copies without scaling. On a 2160 by 1200 surface each half is 1080 wide: a 1344 by 1600
// viewport at 0, 0 is cut to 1080 by 1200, read from 132, 200 and, for eye 1, written at 1080, 0.
// A 1000 by 1000 viewport is copied whole, for eye 1 to 1120, 100.
void CHaldenDisplay::CopyEye(gpu::IContext& context, gpu::ITexture& surface, const EyeImage_t& eye,
                             gpu::ITexture& image) {
    const gpu::TextureDesc_t& source = image.GetDesc();
    const uint32_t unHalfWidth = surface.GetDesc().unWidth / 2;
    const uint32_t unHeight = surface.GetDesc().unHeight;

    // The viewport within the image, in rows from the top; with the origin at the bottom left its
    // y counts from the bottom. A larger viewport gives the eye's half its middle part, a smaller
    // one lies in the middle of the half.
    const int32_t nImageHeight = static_cast<int32_t>(source.unHeight);
    // In an image 1000 rows high, a viewport with y 100 and height 600 counted from the bottom
    // starts at row 300 from the top.
    const int32_t nViewportTop = eye.bOriginAtBottomLeft
                                     ? nImageHeight - (eye.viewport.nY + eye.viewport.nHeight)
                                     : eye.viewport.nY;
    // Cuts the viewport to the image: x -50 and width 300 leave columns 0 to 250. With nLeft and
    // nTop as the lower bounds of the far edges, the differences below cannot be negative, and a
    // viewport outside the image comes out empty.
    const int32_t nLeft = std::clamp(eye.viewport.nX, 0, static_cast<int32_t>(source.unWidth));
    const int32_t nTop = std::clamp(nViewportTop, 0, nImageHeight);
    const int32_t nRight = std::clamp(eye.viewport.nX + eye.viewport.nWidth, nLeft,
                                      static_cast<int32_t>(source.unWidth));
    const int32_t nBottom = std::clamp(nViewportTop + eye.viewport.nHeight, nTop, nImageHeight);
    const uint32_t unWidth = std::min<uint32_t>(nRight - nLeft, unHalfWidth);
    const uint32_t unRows = std::min<uint32_t>(nBottom - nTop, unHeight);
    if (unWidth == 0 || unRows == 0)
        return;
    const uint32_t unSourceX = nLeft + (nRight - nLeft - unWidth) / 2;
    const uint32_t unSourceY = nTop + (nBottom - nTop - unRows) / 2;
    const uint32_t unTargetX = eye.nEye * unHalfWidth + (unHalfWidth - unWidth) / 2;
    const uint32_t unTargetY = (unHeight - unRows) / 2;

    if (!eye.bOriginAtBottomLeft) {
        const gpu::Box_t box{unSourceX, unSourceY, unSourceX + unWidth, unSourceY + unRows};
        context.CopyTextureRegion(surface, 0, unTargetX, unTargetY, image, 0, &box);
        return;
    }
    // Rows stored from the bottom up come onto the panel one by one, turned upright.
    for (uint32_t unRow = 0; unRow < unRows; ++unRow) {
        // With unSourceY 200 and 1200 rows, panel row 0 comes from image row 1399 and the last
        // from row 200.
        const uint32_t unFrom = unSourceY + unRows - 1 - unRow;
        const gpu::Box_t box{unSourceX, unFrom, unSourceX + unWidth, unFrom + 1};
        context.CopyTextureRegion(surface, 0, unTargetX, unTargetY + unRow, image, 0, &box);
    }
}
