#pragma once

#include "driver_null/lens/lens.h"
#include "gpu/device.h"
#include "tandril/driverdirect.h"
#include "tandril/tracking.h"

/// Draws layers onto the panel, as they must look to come out straight through the lenses.
class CLayerRenderer {
public:
    CLayerRenderer(gpu::IDevice& device, uint32_t unPanelWidth, uint32_t unPanelHeight);

    bool IsValid() const;

    /// Clears the surface and makes it the target.
    void Begin(gpu::IContext& context, gpu::ITexture& surface);

    /// Lays the texture, whose alpha is premultiplied, over what has been drawn.
    void Draw(gpu::IContext& context, vr::EVREye eEye, const vr::DriverDirectEye_t& layer,
              gpu::ITexture& texture);

private:
    void UploadMesh(gpu::IContext& context);
    gpu::ITexture* Resolve(gpu::IContext& context, gpu::ITexture& texture, gpu::EFormat eFormat);

    gpu::IDevice& m_device;
    const uint32_t m_unEyeWidth;
    const uint32_t m_unEyeHeight;
    const CLens m_lens;
    gpu::PipelineState_t m_state;
    gpu::CRef<gpu::IBuffer> m_pConstants;
    gpu::CRef<gpu::ITexture> m_pResolved;
};
