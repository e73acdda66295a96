#pragma once

#include "gpu/device.h"
#include "tandril/initerror.h"

/// Lets the CPU wait until the GPU has got to a back buffer, on outputs that have no wait of their
/// own: one texel is copied into a staging texture, and a query follows it.
class CBackBufferFlush {
public:
    vr::EVRInitError Init(gpu::IDevice& device);

    void CopyTexel(gpu::IContext& context, gpu::ITexture& backBuffer);
    void IssueQuery(gpu::IContext& context);

    /// For the query and what came before it; at once if it was never issued.
    void Wait();

private:
    gpu::CRef<gpu::ITexture> m_pFlushTexture;
    gpu::CRef<gpu::IQuery> m_pFlushQuery;
};
