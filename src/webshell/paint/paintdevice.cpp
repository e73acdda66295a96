#include "webshell/paint/paintdevice.h"

#include "vrcore/log.h"

#include "tandril/tandril_api.h"

gpu::CRef<gpu::IDevice> CreateViewPaintDevice() {
    LogInfo("Init D3D Device");
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem) {
        LogInfo("Failed InitD3DDevice, VRSystem() not available");
        return nullptr;
    }
    uint64_t ulLuid = 0;
    pSystem->GetOutputDevice(&ulLuid, vr::TextureType_DirectX, nullptr);

    gpu::DeviceDesc_t desc;
    if (ulLuid == 0) {
        LogInfo("WARNING: InitD3DDevice, no AdapterLuid specified");
    } else {
        bool bFound = false;
        for (const gpu::AdapterDesc_t& adapter : gpu::EnumerateAdapters())
            bFound = bFound || adapter.ulLuid == ulLuid;
        if (bFound) {
            LogInfo("InitD3DDevice, found adapter by luid %llu",
                    static_cast<unsigned long long>(ulLuid));
            desc.ulAdapterLuid = ulLuid;
        } else {
            LogInfo("WARNING: InitD3DDevice, failed to GetAdapter by luid %llu %s",
                    static_cast<unsigned long long>(ulLuid), "no such adapter");
        }
    }
    gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice(desc);
    if (!pDevice) {
        LogInfo("InitD3DDevice, Failed to create D3D11 device");
        return nullptr;
    }
    LogInfo("InitD3DDevice: Success");
    return pDevice;
}
