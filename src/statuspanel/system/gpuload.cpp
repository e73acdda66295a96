#include "statuspanel/system/gpuload.h"

#include "vrcommon/displays/nvapiloader.h"

#include <map>

NvAPIHandle_t GetPhysicalGpuForVendorDisplays(uint32_t unEdidVendorId) {
    static std::map<uint32_t, NvAPIHandle_t> s_gpusByVendor;
    if (const auto found = s_gpusByVendor.find(unEdidVendorId); found != s_gpusByVendor.end())
        return found->second;

    NvAPIHandle_t hGpu = nullptr;
    const auto displays = NvAPI_EnumerateDirectModeDisplays(unEdidVendorId);
    const auto pfnGetGpu = NvAPI_Entry<NvAPI_GetPhysicalGpuFromDisplayId_t>(
        NvAPIInterface_GetPhysicalGpuFromDisplayId);
    if (displays && !displays->empty() && pfnGetGpu &&
        pfnGetGpu(displays->front().unDisplayId, &hGpu) != NvAPI_Ok)
        hGpu = nullptr;
    s_gpusByVendor.emplace(unEdidVendorId, hGpu);
    return hGpu;
}

bool GetGpuBusUtilization(uint32_t unEdidVendorId, float* pflUtilization) {
    const NvAPIHandle_t hGpu = GetPhysicalGpuForVendorDisplays(unEdidVendorId);
    const auto pfnGetStates = NvAPI_Entry<NvAPI_GetDynamicPerformanceStates_t>(
        NvAPIInterface_GetDynamicPerformanceStates);
    if (!hGpu || !pfnGetStates)
        return false;

    NvAPIDynamicPerformanceStates_t states{
        .unVersion = k_unNvAPIDynamicPerformanceStatesVersion, .unFlags = 0, .domains = {}};
    if (pfnGetStates(hGpu, &states) != NvAPI_Ok)
        return false;
    const NvAPIDynamicPerformanceStates_t::Domain_t& bus =
        states.domains[k_unNvAPIBusInterfaceDomain];
    if ((bus.unFlags & 1) == 0)
        return false;
    if (pflUtilization)
        *pflUtilization = static_cast<float>(bus.unPercentage) * 0.01f;
    return true;
}
