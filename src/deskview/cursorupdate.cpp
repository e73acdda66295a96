// The pointer overlay shows the X cursor's image, and every view switches to the runtime's text
// cursor while the X cursor is the text cursor.

#include "deskview/desktopmanagerthread.h"

#include "deskview/desktopview.h"
#include "deskview/windowview.h"
#include "deskview/x11/cursorwatcher.h"
#include "deskview/xdisplay.h"

#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <cstring>

namespace {

// A view that cropped the texture to a smaller shape must not crop this one.
constexpr vr::VRTextureBounds_t k_wholeTexture = {0.0f, 0.0f, 1.0f, 1.0f};

// Returns null after logging when the texture cannot be made or mapped. The context must belong to
// the device, as it maps the texture made there.
gpu::CRef<gpu::ITexture> CreateCursorTexture(gpu::IDevice& device, gpu::IContext& context,
                                             const CursorPixels_t& pixels) {
    gpu::CRef<gpu::ITexture> pTexture =
        device.CreateTexture({.unWidth = pixels.unWidth,
                              .unHeight = pixels.unHeight,
                              .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                              .eUsage = gpu::EUsage::Dynamic,
                              .unBindFlags = gpu::Bind_ShaderResource,
                              .unCpuAccessFlags = gpu::CpuAccess_Write});
    if (!pTexture) {
        LogInfo("Failed to create cursor upload texture.\n");
        return nullptr;
    }
    gpu::Mapped_t mapped;
    if (context.Map(*pTexture, 0, gpu::EMapType::WriteDiscard, mapped) != gpu::EResult::Ok) {
        LogInfo("Failed to map cursor upload texture.\n");
        return nullptr;
    }
    const size_t nRowBytes = size_t{pixels.unWidth} * 4;
    for (uint32_t y = 0; y < pixels.unHeight; ++y) {
        // Rows are copied one by one because the texture's pitch may exceed the packed row. At 24
        // pixels a row has 96 bytes; with a pitch of 256, row 2 is read from byte 192 and written
        // at 512.
        std::memcpy(static_cast<uint8_t*>(mapped.pData) + size_t{y} * mapped.unRowPitch,
                    pixels.rgba.data() + y * nRowBytes, nRowBytes);
    }
    context.Unmap(*pTexture, 0);
    context.Flush();
    return pTexture;
}

} // namespace

// Needs the display, the headset device and its context, which InitResources sets up before its
// call. RunPass calls it again on each pass while a window view is open.
void CDesktopManagerThread::UpdateCursorFromSystem() {
    // The watcher is made on first use, and a failed attempt is repeated at the next call.
    if (!m_pCursorWatcher) {
        m_pCursorWatcher = CCursorWatcher::Create(m_pDisplay->Get());
        if (!m_pCursorWatcher)
            return;
    }
    CursorImage_t cursor;
    const ECursorReading eReading = m_pCursorWatcher->ReadIfChanged(cursor);
    if (eReading == ECursorReading::Failed)
        m_pDisplay->LogFailure(LogLevel_Warning, "GetCursorInfo failed.");
    if (eReading != ECursorReading::Read || cursor.ulSerial == m_ulCursorSerial)
        return;
    const bool bIbeam = cursor.IsTextCursor();
    // Views are told on entering or leaving the text cursor, and also when one text cursor follows
    // another. A change between two other shapes does not concern them.
    if (bIbeam || m_bCursorIsIbeam) {
        for (const std::unique_ptr<CDesktopView>& pView : m_desktopViews)
            pView->SetIbeamCursor(bIbeam);
#ifdef DESKVIEW_WINDOW_VIEWS
        for (const std::unique_ptr<CWindowView>& pView : m_windowViews)
            pView->SetIbeamCursor(bIbeam);
#endif
    }
    m_bCursorIsIbeam = bIbeam;
    // Kept before the exits below, so an image that cannot be shown is not tried again on every
    // pass.
    m_ulCursorSerial = cursor.ulSerial;
    vr::IVROverlay* pOverlays = vr::VROverlay();
    // With the text cursor the views do the drawing and the overlay keeps its last image. A zero
    // size must stop here, as the hotspot is divided by it.
    if (bIbeam || !pOverlays || !m_ulPointerOverlay || cursor.unWidth == 0 || cursor.unHeight == 0)
        return;

    // The overlay takes the hotspot as a fraction of the image: x 8 in a width of 32 gives 0.25.
    const vr::HmdVector2_t vHotspot{
        static_cast<float>(cursor.nHotspotX) / static_cast<float>(cursor.unWidth),
        static_cast<float>(cursor.nHotspotY) / static_cast<float>(cursor.unHeight)};
    pOverlays->SetOverlayTransformCursor(m_ulPointerOverlay, &vHotspot);

    // Textures are kept by serial, so a cursor that comes back needs no new upload. The lookup
    // adds an empty entry for a new serial, and the reference lets it be filled in place.
    gpu::CRef<gpu::ITexture>& pTexture = m_cursorTextures[cursor.ulSerial];
    if (!pTexture) {
        const std::optional<CursorPixels_t> pixels = ConvertPointerShape(cursor.AsPointerShape());
        if (pixels)
            pTexture = CreateCursorTexture(*m_pHeadsetDevice, *m_pHeadsetContext, *pixels);
        if (!pTexture) {
            // The empty entry is removed again. This ends the life of what pTexture refers to, so
            // the return must follow at once.
            m_cursorTextures.erase(cursor.ulSerial);
            return;
        }
    }
    pOverlays->SetOverlayTextureBounds(m_ulPointerOverlay, &k_wholeTexture);
    // This holds a bare pointer; the reference in m_cursorTextures is what keeps the texture
    // alive.
    const vr::Texture_t texture{pTexture.Get(), vr::TextureType_DirectX, vr::ColorSpace_Auto};
    pOverlays->SetOverlayTexture(m_ulPointerOverlay, &texture);
}
