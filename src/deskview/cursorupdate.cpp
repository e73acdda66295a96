// The pointer overlay shows the X cursor's image.

#include "deskview/desktopmanagerthread.h"

#include "deskview/xdisplay.h"

#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstring>

void CDesktopManagerThread::UpdateCursorFromSystem() {
    XFixesCursorImage* pImage = XFixesGetCursorImage(m_pDisplay->Get());
    if (!pImage)
        return;
    if (pImage->cursor_serial == m_ulCursorSerial && m_pCursorTexture) {
        XFree(pImage);
        return;
    }
    const gpu::TextureDesc_t desc{.unWidth = pImage->width,
                                  .unHeight = pImage->height,
                                  .eFormat = gpu::EFormat::B8G8R8A8_UNorm,
                                  .eUsage = gpu::EUsage::Dynamic,
                                  .unBindFlags = gpu::Bind_ShaderResource,
                                  .unCpuAccessFlags = gpu::CpuAccess_Write};
    if (!m_pCursorTexture || m_pCursorTexture->GetDesc() != desc)
        m_pCursorTexture = m_pHeadsetDevice->CreateTexture(desc);
    gpu::Mapped_t mapped;
    if (!m_pCursorTexture ||
        m_pHeadsetContext->Map(*m_pCursorTexture, 0, gpu::EMapType::WriteDiscard, mapped) !=
            gpu::EResult::Ok) {
        XFree(pImage);
        return;
    }
    // Each pixel arrives as a long holding premultiplied ARGB in its low 32 bits.
    for (uint32_t y = 0; y < pImage->height; ++y) {
        auto* pRow = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mapped.pData) +
                                                 size_t{y} * mapped.unRowPitch);
        for (uint32_t x = 0; x < pImage->width; ++x)
            pRow[x] = static_cast<uint32_t>(pImage->pixels[size_t{y} * pImage->width + x]);
    }
    m_pHeadsetContext->Unmap(*m_pCursorTexture, 0);
    m_pHeadsetContext->Flush();
    m_ulCursorSerial = pImage->cursor_serial;
    XFree(pImage);
    if (vr::IVROverlay* pOverlays = vr::VROverlay(); pOverlays && m_ulPointerOverlay) {
        const vr::Texture_t texture{m_pCursorTexture.Get(), vr::TextureType_DirectX,
                                    vr::ColorSpace_Auto};
        pOverlays->SetOverlayTexture(m_ulPointerOverlay, &texture);
    }
}
