#include "gpu/device.h"
#include "nvapi64/directmodedriver.h"
#include "vendorcontrol/vendorcontrol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

// The driver interface's entry points, each a thin call into the one direct-mode driver.

namespace {

constexpr NvAPI_Status k_nInvalidArgument = -5;

CDirectModeDriver& Driver() {
    return CDirectModeDriver::Get();
}

/// The GPU and the display of the stand-in, as handles. Only their identity matters.
int g_physicalGpu = 0;
int g_displayHandle = 0;

uint32_t g_unVRRole = 0;

NvAPI_Status EnumerateDirectModeDisplays(uint32_t unVendorId, uint32_t* punCount,
                                         NvAPIDisplayHandle_t* pDisplays, uint32_t unMode) {
    return unMode == 1 ? Driver().Enumerate(unVendorId, punCount, pDisplays) : k_nInvalidArgument;
}

NvAPI_Status GetDisplayModes(const NvAPIDisplayHandle_t* pDisplay, uint32_t* punCount,
                             NvAPIDisplayMode_t* pModes, uint32_t unInForce) {
    return Driver().GetModes(pDisplay, punCount, pModes, unInForce == 1);
}

NvAPI_Status AcquireDisplay(uint32_t unVendorId, gpu::IDevice* pDevice,
                            const NvAPIDisplayHandle_t* pDisplay) {
    return pDevice ? Driver().Acquire(unVendorId, pDisplay) : k_nInvalidArgument;
}

NvAPI_Status ReleaseDisplay(uint32_t, const NvAPIDisplayHandle_t* pDisplay) {
    return Driver().Release(pDisplay);
}

NvAPI_Status DirectModeSwitch(uint32_t unEnable) {
    return unEnable <= 1 ? NvAPI_Ok : k_nInvalidArgument;
}

NvAPI_Status CreateSurface(const NvAPIDisplayHandle_t* pDisplay, const NvAPIDisplayMode_t* pMode,
                           uint32_t* punSurfaceId, uint64_t* pulSharedHandle) {
    return Driver().CreateSurface(pDisplay, pMode, punSurfaceId, pulSharedHandle);
}

NvAPI_Status DestroySurface(const NvAPIDisplayHandle_t* pDisplay, uint32_t unSurfaceId) {
    return Driver().DestroySurface(pDisplay, unSurfaceId);
}

NvAPI_Status SetDisplayMode(const NvAPIDisplayHandle_t* pDisplay, const NvAPIDisplayMode_t* pMode) {
    return Driver().SetMode(pDisplay, pMode);
}

NvAPI_Status RenderWait(gpu::IDevice* pDevice, const NvAPIDisplayHandle_t*, uint32_t unEnable) {
    return pDevice && unEnable <= 1 ? NvAPI_Ok : k_nInvalidArgument;
}

NvAPI_Status Present(const NvAPIDisplayHandle_t* pDisplay, uint32_t unSurfaceId,
                     uint32_t unPresentMode, gpu::IDevice* pDevice) {
    return unPresentMode <= 2 ? Driver().Present(pDisplay, unSurfaceId, pDevice)
                              : k_nInvalidArgument;
}

NvAPI_Status GetPresentStats(const NvAPIDisplayHandle_t* pDisplay, NvAPIPresentStats_t* pStats) {
    return Driver().GetPresentStats(pDisplay, pStats);
}

NvAPI_Status GetPresentWaitable(const NvAPIDisplayHandle_t* pDisplay, CNvAPIWaitable** ppWaitable) {
    return Driver().GetWaitable(pDisplay, false, ppWaitable);
}

NvAPI_Status GetVSyncWaitable(const NvAPIDisplayHandle_t* pDisplay, CNvAPIWaitable** ppWaitable) {
    return Driver().GetWaitable(pDisplay, true, ppWaitable);
}

NvAPI_Status GetDisplayTiming(uint32_t unDisplayId, const NvAPITimingRequest_t* pRequest,
                              NvAPITiming_t* pTiming) {
    return Driver().GetTiming(unDisplayId, pRequest, pTiming);
}

NvAPI_Status RegisterEventCallback(const NvAPIEventRegistration_t* pRequest,
                                   NvAPIHandle_t* phRegistration) {
    return Driver().Register(pRequest, phRegistration);
}

NvAPI_Status UnregisterEventCallback(NvAPIHandle_t hRegistration) {
    return Driver().Unregister(hRegistration);
}

NvAPI_Status GetDriverVersion(uint32_t* punVersion, char (*pchBranch)[64]) {
    if (!punVersion || !pchBranch)
        return k_nInvalidArgument;
    *punVersion = Driver().GetDriverVersion();
    std::strncpy(*pchBranch, "r572_60", sizeof(*pchBranch));
    return NvAPI_Ok;
}

NvAPI_Status GetPhysicalGpu(uint32_t unDisplayId, NvAPIHandle_t* phGpu) {
    if (unDisplayId != CDirectModeDriver::k_unDisplayId || !phGpu)
        return k_nInvalidArgument;
    *phGpu = &g_physicalGpu;
    return NvAPI_Ok;
}

NvAPI_Status GetDynamicPerformanceStates(NvAPIHandle_t hGpu,
                                         NvAPIDynamicPerformanceStates_t* pStates) {
    if (hGpu != &g_physicalGpu || !pStates)
        return k_nInvalidArgument;
    if (pStates->unVersion != k_unNvAPIDynamicPerformanceStatesVersion)
        return NvAPI_IncompatibleStructVersion;
    *pStates = {.unVersion = pStates->unVersion, .unFlags = 0, .domains = {}};
    pStates->domains[k_unNvAPIBusInterfaceDomain] = {.unFlags = 1,
                                                     .unPercentage = Driver().GetBusLoadPercent()};
    return NvAPI_Ok;
}

/// The one GPU, which drives the display too.
NvAPI_Status EnumPhysicalGpus(NvAPIHandle_t* phGpus, uint32_t* punCount) {
    if (!phGpus || !punCount)
        return k_nInvalidArgument;
    phGpus[0] = &g_physicalGpu;
    *punCount = 1;
    return NvAPI_Ok;
}

constexpr uint32_t k_unOwnArchitecture = 0x170;

NvAPI_Status GetGpuArchitecture(NvAPIHandle_t hGpu, NvAPIGpuArchitecture_t* pArchitecture) {
    if (hGpu != &g_physicalGpu || !pArchitecture)
        return k_nInvalidArgument;
    if (pArchitecture->unVersion != k_unNvAPIGpuArchitectureVersion)
        return NvAPI_IncompatibleStructVersion;
    const std::optional<CVendorControl> control = CVendorControl::Open();
    const uint32_t unSet = control ? (*control)->unNvGpuArchitecture : 0;
    *pArchitecture = {.unVersion = pArchitecture->unVersion,
                      .unArchitecture = unSet ? unSet : k_unOwnArchitecture,
                      .unImplementation = 4,
                      .unRevision = 0xA1};
    return NvAPI_Ok;
}

NvAPI_Status PeriodicGpuTask(NvAPIHandle_t hGpu, NvAPIPeriodicTask_t* pTask) {
    if (hGpu != &g_physicalGpu || !pTask)
        return k_nInvalidArgument;
    return pTask->unVersion == k_unNvAPIPeriodicTaskVersion ? NvAPI_Ok
                                                            : NvAPI_IncompatibleStructVersion;
}

NvAPI_Status DisplayPortAuxRead(NvAPIHandle_t hGpu, NvAPIDisplayPortRead_t* pRequest) {
    return hGpu == &g_physicalGpu ? Driver().ReadDisplayPort(pRequest) : k_nInvalidArgument;
}

NvAPI_Status DeclareVRProcessType(uint32_t unRole) {
    if (unRole < 1 || unRole > 2)
        return k_nInvalidArgument;
    g_unVRRole = unRole;
    return NvAPI_Ok;
}

NvAPI_Status LowLatencyDeviceHint(uint32_t unEnable) {
    return unEnable <= 1 ? NvAPI_Ok : k_nInvalidArgument;
}

/// The black level is wrong with the 375 drivers, which this GPU answers with a non-zero value.
NvAPI_Status BlackLevelQuery(gpu::IDevice* pDevice, NvAPIVersionedWord_t* pRecord) {
    if (!pDevice || !pRecord || pRecord->unVersion != k_unNvAPIVersionedWordVersion)
        return NvAPI_IncompatibleStructVersion;
    pRecord->unValue = Driver().GetDriverVersion() / 100 == 375 ? 1 : 0;
    return NvAPI_Ok;
}

NvAPI_Status GetErrorMessage(NvAPI_Status nStatus, char (*pchText)[64]) {
    struct Text_t {
        NvAPI_Status nStatus;
        const char* pchText;
    };
    constexpr std::array<Text_t, 9> k_texts{{
        {NvAPI_Ok, "NVAPI_OK"},
        {-1, "NVAPI_ERROR"},
        {NvAPI_NoImplementation, "NVAPI_NO_IMPLEMENTATION"},
        {-5, "NVAPI_INVALID_ARGUMENT"},
        {-6, "NVAPI_NVIDIA_DEVICE_NOT_FOUND"},
        {NvAPI_IncompatibleStructVersion, "NVAPI_INCOMPATIBLE_STRUCT_VERSION"},
        {NvAPI_InsufficientBuffer, "NVAPI_INSUFFICIENT_BUFFER"},
        {NvAPI_ModeChangeAccepted, "NVAPI_MODE_CHANGE_ACCEPTED"},
        {-209, "NVAPI_RESOURCE_IN_USE"},
    }};
    if (!pchText)
        return k_nInvalidArgument;
    const auto* it = std::ranges::find(k_texts, nStatus, &Text_t::nStatus);
    std::strncpy(*pchText, it != k_texts.end() ? it->pchText : "NVAPI_ERROR", sizeof(*pchText));
    return NvAPI_Ok;
}

NvAPI_Status GetDisplayHandleFromDisplayId(uint32_t unDisplayId, NvAPIHandle_t* phDisplay) {
    if (unDisplayId != CDirectModeDriver::k_unDisplayId || !phDisplay)
        return k_nInvalidArgument;
    *phDisplay = &g_displayHandle;
    return NvAPI_Ok;
}

/// The display hangs off the first adapter, as the simulated panel does.
NvAPI_Status GetDxgiAdapterLuid(NvAPIHandle_t hDisplay, uint64_t* pulLuid) {
    if (hDisplay != &g_displayHandle || !pulLuid)
        return k_nInvalidArgument;
    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    if (adapters.empty())
        return -6;
    *pulLuid = adapters.front().ulLuid;
    return NvAPI_Ok;
}

NvAPI_Status TextureCall(gpu::ITexture* pResource, uint32_t) {
    return pResource ? NvAPI_Ok : k_nInvalidArgument;
}

struct Entry_t {
    ENvAPIInterface eInterface;
    void* pFunction;
};

const std::array k_entries{
    Entry_t{NvAPIInterface_EnumerateDirectModeDisplays, (void*)&EnumerateDirectModeDisplays},
    Entry_t{NvAPIInterface_DirectModeGetDisplayModes, (void*)&GetDisplayModes},
    Entry_t{NvAPIInterface_AcquireDirectModeDisplay, (void*)&AcquireDisplay},
    Entry_t{NvAPIInterface_ReleaseDirectModeDisplay, (void*)&ReleaseDisplay},
    Entry_t{NvAPIInterface_DirectModeSwitch, (void*)&DirectModeSwitch},
    Entry_t{NvAPIInterface_DirectModeCreateSurface, (void*)&CreateSurface},
    Entry_t{NvAPIInterface_DirectModeDestroySurface, (void*)&DestroySurface},
    Entry_t{NvAPIInterface_DirectModeSetDisplayMode, (void*)&SetDisplayMode},
    Entry_t{NvAPIInterface_DirectModeRenderWait, (void*)&RenderWait},
    Entry_t{NvAPIInterface_DirectModePresent, (void*)&Present},
    Entry_t{NvAPIInterface_GetDirectModePresentStats, (void*)&GetPresentStats},
    Entry_t{NvAPIInterface_DirectModeGetPresentWaitableObject, (void*)&GetPresentWaitable},
    Entry_t{NvAPIInterface_DirectModeGetVSyncWaitableObject, (void*)&GetVSyncWaitable},
    Entry_t{NvAPIInterface_GetDisplayTiming, (void*)&GetDisplayTiming},
    Entry_t{NvAPIInterface_RegisterEventCallback, (void*)&RegisterEventCallback},
    Entry_t{NvAPIInterface_UnregisterEventCallback, (void*)&UnregisterEventCallback},
    Entry_t{NvAPIInterface_GetDriverVersion, (void*)&GetDriverVersion},
    Entry_t{NvAPIInterface_GetPhysicalGpuFromDisplayId, (void*)&GetPhysicalGpu},
    Entry_t{NvAPIInterface_DisplayPortAuxRead, (void*)&DisplayPortAuxRead},
    Entry_t{NvAPIInterface_DeclareVRProcessType, (void*)&DeclareVRProcessType},
    Entry_t{NvAPIInterface_CreateLowLatencyDeviceHint, (void*)&LowLatencyDeviceHint},
    Entry_t{NvAPIInterface_BlackLevelQueryFirst, (void*)&BlackLevelQuery},
    Entry_t{NvAPIInterface_BlackLevelQuerySecond, (void*)&BlackLevelQuery},
    Entry_t{NvAPIInterface_GetErrorMessage, (void*)&GetErrorMessage},
    Entry_t{NvAPIInterface_GetDisplayHandleFromDisplayId, (void*)&GetDisplayHandleFromDisplayId},
    Entry_t{NvAPIInterface_GetDxgiAdapter, (void*)&GetDxgiAdapterLuid},
    Entry_t{NvAPIInterface_TextureCall, (void*)&TextureCall},
    Entry_t{NvAPIInterface_GetDynamicPerformanceStates, (void*)&GetDynamicPerformanceStates},
    Entry_t{NvAPIInterface_EnumPhysicalGpus, (void*)&EnumPhysicalGpus},
    Entry_t{NvAPIInterface_GetGpuArchitecture, (void*)&GetGpuArchitecture},
    Entry_t{NvAPIInterface_PeriodicGpuTask, (void*)&PeriodicGpuTask},
};

} // namespace

extern "C" void* nvapi_QueryInterface(uint32_t unInterfaceId) {
    const auto* it = std::ranges::find(k_entries, unInterfaceId, &Entry_t::eInterface);
    return it != k_entries.end() ? it->pFunction : nullptr;
}
