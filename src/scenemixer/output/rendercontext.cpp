/*
 * Creates the GPU device, its deferred context and the renderer, and moves recorded work from the
 * deferred context to the immediate one. Init must succeed before the other methods are used,
 * since they follow the device and context pointers without a test. ExecuteDeferred submits what
 * was recorded, while ClearState throws it away.
 */
#include "scenemixer/output/rendercontext.h"

#include "scenemixer/output/liquidvrdisplay.h"
#include "scenemixer/output/nvapidirectmode.h"
#include "scenemixer/passes/initfailure.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/tracing.h"

#include <algorithm>

namespace {

constexpr uint32_t k_unNvidiaPciVendorId = 0x10DE;

/// The default adapter where the description names none.
bool IsOfNvidia(const gpu::DeviceDesc_t& desc) {
    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    // An empty LUID takes the first adapter in the list. An unknown LUID or an empty list both end
    // at end(), which counts as not a match.
    const auto itAdapter = desc.ulAdapterLuid ? std::ranges::find(adapters, *desc.ulAdapterLuid,
                                                                  &gpu::AdapterDesc_t::ulLuid)
                                              : adapters.begin();
    return itAdapter != adapters.end() && itAdapter->unVendorId == k_unNvidiaPciVendorId;
}

} // namespace

vr::EVRInitError CRenderContext::Init(const gpu::DeviceDesc_t& desc, bool bAnnotations) {
    LogInfo("Creating device");
    gpu::EResult eResult = gpu::EResult::Ok;
    // The one GPU maker's library can give the device a priority that the GPU keeps to; the other's
    // driver makes a device with low latency while it is asked to.
    const bool bLowLatencyHint = IsOfNvidia(desc);
    if (bLowLatencyHint)
        NvAPI::SetLowLatencyDeviceHint(true);
    // A failed high priority attempt leaves the pointer null, and the ordinary creation below
    // takes over. Only that second path writes eResult, so it is still Ok when the first succeeds.
    if (desc.bHighPriority)
        m_pDevice = LiquidVR::D3D11CreateDeviceHP3D(desc);
    if (!m_pDevice)
        m_pDevice = gpu::CreateDevice(desc, &eResult);
    // Withdrawn before the error returns below, so that a failed creation does not leave the hint
    // switched on.
    if (bLowLatencyHint)
        NvAPI::SetLowLatencyDeviceHint(false);
    // Tested ahead of the null check, so that hardware that is too old gets its own error code and
    // not the general one.
    if (eResult == gpu::EResult::Unsupported) {
        return FailInit(vr::VRInitError_Compositor_D3D11HardwareRequired,
                        "DX11 level hardware required!\n");
    }
    if (!m_pDevice) {
        return FailInit(vr::VRInitError_Compositor_UnableToCreateDevice,
                        "Failed to create D3D device: %u\n", static_cast<uint32_t>(eResult));
    }
    m_pDeferred = m_pDevice->CreateDeferredContext();
    LogInfo("Device created");
    if (NvAPI::NeedsBlackLevelFixup(m_pDevice.Get()))
        LogInfo("Black level fixup enabled (detected known GPU/driver combination)\n");

    // The renderer gets both contexts, so the device and the deferred context have to exist by
    // now.
    if (!m_renderer.Init(*m_pDevice, GetImmediate(), m_pDeferred.Get(), vr_internal::VRResources(),
                         bAnnotations)) {
        return vr::VRInitError_Compositor_D3D11RendererInitializationFailed;
    }
    return vr::VRInitError_None;
}

bool CRenderContext::ExecuteDeferred() {
    // As in D3D11, true lets the deferred context keep its state for further recording, and false
    // below leaves the immediate context with default state and not its earlier one.
    const gpu::CRef<gpu::ICommandList> pCommands = m_pDeferred->FinishCommandList(true);
    if (!pCommands)
        return false;
    GetImmediate().ExecuteCommandList(*pCommands, false);
    return true;
}

void CRenderContext::ClearState() {
    GetImmediate().ClearState();
    // The finished list is dropped unexecuted, and with it the references that its commands hold
    // to resources such as a back buffer.
    m_pDeferred->FinishCommandList(false);
}

void CRenderContext::Flush() {
    VR_TRACE_SCOPE("CGraphicsDevice::Flush", "Graphics");
    m_renderer.Flush();
}
