/*
 * Picks the headset's adapter out of the layer's list by the index that the system reports, and
 * makes a device on an adapter by its LUID.
 */
#include "deskview/headsetadapter.h"

#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

// The headset's adapter, as the system names it among the adapters that the layer lists.
std::optional<gpu::AdapterDesc_t> FindHeadsetAdapter(const char* pchIndexError,
                                                     const char* pchAdapterError) {
    // Starting below zero lets one test cover both a missing system interface and a system that
    // leaves the index negative.
    int32_t nAdapterIndex = -1;
    if (vr::IVRSystem* pSystem = vr::VRSystem())
        pSystem->GetDXGIOutputInfo(&nAdapterIndex);
    if (nAdapterIndex < 0) {
        LogWithLevel(LogLevel_Error, "%s\n", pchIndexError);
        return std::nullopt;
    }
    std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    // The index is not negative here, so the cast cannot wrap. With two adapters, index 2 is
    // already past the end.
    if (static_cast<size_t>(nAdapterIndex) >= adapters.size()) {
        LogInfo("%s\n", pchAdapterError);
        LogInfo("The system has %zu graphics adapters, the headset's is number %d.\n",
                adapters.size(), nAdapterIndex);
        return std::nullopt;
    }
    return adapters[static_cast<size_t>(nAdapterIndex)];
}

gpu::CRef<gpu::IDevice> CreateHeadsetDevice(const gpu::AdapterDesc_t& adapter) {
    gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice({.ulAdapterLuid = adapter.ulLuid});
    if (!pDevice)
        LogInfo("HMD D3D11CreateDevice failed.\n");
    return pDevice;
}
