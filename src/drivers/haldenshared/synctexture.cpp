/*
 * Keeps the last sync texture opened, keyed by its shared handle alone.
 */
#include "drivers/haldenshared/synctexture.h"

gpu::ITexture* CSyncTexture::Open(gpu::IDevice& device, vr::SharedTextureHandle_t ulSyncTexture) {
    if (ulSyncTexture != m_ulHandle) {
        m_pTexture = nullptr;
        // Stored even if opening fails, so a handle that does not open is not tried again on each
        // call.
        m_ulHandle = ulSyncTexture;
        if (ulSyncTexture != 0)
            m_pTexture = device.OpenSharedTexture(static_cast<gpu::SharedHandle_t>(ulSyncTexture));
    }
    return m_pTexture.Get();
}

void CSyncTexture::Release() {
    m_pTexture = nullptr;
    m_ulHandle = 0;
}
