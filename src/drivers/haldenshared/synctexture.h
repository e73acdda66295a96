#pragma once

#include "tandril/textures.h"

#include "gpu/device.h"

/// The compositor's sync texture as a driver's device opened it: opened again only when the
/// compositor names another one. On the frame thread.
class CSyncTexture {
public:
    /// Null when the handle is 0 or does not open.
    gpu::ITexture* Open(gpu::IDevice& device, vr::SharedTextureHandle_t ulSyncTexture);
    void Release();

private:
    vr::SharedTextureHandle_t m_ulHandle = 0;
    gpu::CRef<gpu::ITexture> m_pTexture;
};
