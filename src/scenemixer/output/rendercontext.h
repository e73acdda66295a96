#pragma once

#include "tandril/initerror.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"

/// The compositor's GPU device with its two contexts and its renderer. The contexts belong to the
/// render thread; resources may be made and destroyed on any.
class CRenderContext {
public:
    /// bAnnotations names the passes for a graphics debugger.
    vr::EVRInitError Init(const gpu::DeviceDesc_t& desc, bool bAnnotations);

    gpu::IDevice& GetDevice() const { return *m_pDevice; }
    CD3D11VRRenderer& GetRenderer() { return m_renderer; }
    gpu::IContext& GetImmediate() const { return m_pDevice->GetImmediateContext(); }

    bool IsDeferred() const { return m_renderer.IsUsingDeferredContext(); }

    /// Hands what the deferred context has recorded to the immediate one.
    bool ExecuteDeferred();

    /// Unbinds everything and drops what was recorded, so that a back buffer can go.
    void ClearState();

    void Flush();

private:
    CGpuLogForwarder m_logForwarder;
    gpu::CRef<gpu::IDevice> m_pDevice;
    gpu::CRef<gpu::IContext> m_pDeferred;
    CD3D11VRRenderer m_renderer;
};
