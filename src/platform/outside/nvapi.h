#pragma once

#include <cstddef>
#include <cstdint>

// The graphics driver interface of one GPU maker, in "nvapi64.so". Its only export is
// nvapi_QueryInterface, which gives each entry point for its 32-bit interface identifier, or null.
// Records start with a version word: the record's version in the high 16 bits, its size in bytes in
// the low 16. Direct3D devices and textures are this system's gpu::IDevice and gpu::ITexture.

using NvAPI_Status = int32_t;

enum ENvAPIStatus : NvAPI_Status {
    NvAPI_Ok = 0,
    NvAPI_NoImplementation = -3,
    NvAPI_IncompatibleStructVersion = -9,
    NvAPI_InsufficientBuffer = -174,
    NvAPI_ModeChangeAccepted = -208, ///< Taken as success by the acquire and the mode set.
};

enum ENvAPIInterface : uint32_t {
    NvAPIInterface_EnumerateDirectModeDisplays = 0x602F60D8,
    NvAPIInterface_DirectModeGetDisplayModes = 0x79C3FE22,
    NvAPIInterface_AcquireDirectModeDisplay = 0xC4E4EFDA,
    NvAPIInterface_ReleaseDirectModeDisplay = 0x2523CAB6,
    NvAPIInterface_DirectModeSwitch = 0xAE9D975B,
    NvAPIInterface_DirectModeCreateSurface = 0x86BDB518,
    NvAPIInterface_DirectModeDestroySurface = 0xC708C006,
    NvAPIInterface_DirectModeSetDisplayMode = 0x56DF9D51,
    NvAPIInterface_DirectModeRenderWait = 0x81CAF891,
    NvAPIInterface_DirectModePresent = 0x8C84A92A,
    NvAPIInterface_GetDirectModePresentStats = 0xACE116BC,
    NvAPIInterface_DirectModeGetPresentWaitableObject = 0xA3F1F373,
    NvAPIInterface_DirectModeGetVSyncWaitableObject = 0xF64D320F,
    NvAPIInterface_GetDisplayTiming = 0x175167E9,
    NvAPIInterface_RegisterEventCallback = 0xE6DBEA69,
    NvAPIInterface_UnregisterEventCallback = 0xDE1F9B45,
    NvAPIInterface_GetDriverVersion = 0x2926AAAD,
    NvAPIInterface_GetPhysicalGpuFromDisplayId = 0x96437923,
    NvAPIInterface_DisplayPortAuxRead = 0x8EB56969,
    NvAPIInterface_DeclareVRProcessType = 0xB8A4CA1C,
    NvAPIInterface_CreateLowLatencyDeviceHint = 0x8EA884C0,
    NvAPIInterface_CreateLowLatencyDeviceHintOld = 0x9EEAD6E5,
    NvAPIInterface_BlackLevelQueryFirst = 0xCBF9F4F5,
    NvAPIInterface_BlackLevelQuerySecond = 0x6F5F0A6D,
    NvAPIInterface_GetErrorMessage = 0x6C2D048C,
    NvAPIInterface_GetDisplayHandleFromDisplayId = 0x9EA74659,
    NvAPIInterface_GetDxgiAdapter = 0xB7FBDBFA,
    NvAPIInterface_TextureCall = 0x70703F49,
    NvAPIInterface_GetDynamicPerformanceStates = 0x60DED2ED,
    NvAPIInterface_EnumPhysicalGpus = 0x5A0C1E01,
    NvAPIInterface_GetGpuArchitecture = 0xD8265D24,
    NvAPIInterface_PeriodicGpuTask = 0x7E237D59,
};

constexpr uint32_t NvAPIVersion(uint32_t unVersion, size_t unSize) {
    return unVersion << 16 | static_cast<uint32_t>(unSize);
}

struct NvAPIDisplayHandle_t {
    uint32_t unDisplayId;
    uint32_t reserved[3];
};
static_assert(sizeof(NvAPIDisplayHandle_t) == 16);

/// Version 1 ends before the compression words.
struct NvAPIDisplayMode_t {
    uint32_t unVersion;
    uint32_t unWidth;
    uint32_t unHeight;
    uint32_t unRefreshNumerator;
    uint32_t unRefreshDenominator;
    uint32_t unColorFormat; ///< A Direct3D 9 format code.
    uint32_t unScan;
    uint32_t unScale;
    uint32_t unCompressionMode;
    int32_t compression[3];
};
static_assert(sizeof(NvAPIDisplayMode_t) == 48);
constexpr uint32_t k_unNvAPIDisplayModeVersion2 = NvAPIVersion(2, 48);
constexpr uint32_t k_unNvAPIDisplayModeVersion1 = NvAPIVersion(1, 32);

/// The record of older drivers: the same fields without compression. A list of them is packed.
struct NvAPIDisplayModeV1_t {
    uint32_t unVersion;
    uint32_t unWidth;
    uint32_t unHeight;
    uint32_t unRefreshNumerator;
    uint32_t unRefreshDenominator;
    uint32_t unColorFormat;
    uint32_t unScan;
    uint32_t unScale;
};
static_assert(sizeof(NvAPIDisplayModeV1_t) == 32);

struct NvAPIPresentStats_t {
    uint32_t unVersion;
    uint32_t unRefresh; ///< 0 when the statistics are not valid.
    uint32_t unReserved;
    uint32_t unFrameIndex;
    uint64_t ulVsyncTicks; ///< Of the performance counter.
};
static_assert(sizeof(NvAPIPresentStats_t) == 24);
constexpr uint32_t k_unNvAPIPresentStatsVersion = NvAPIVersion(2, 24);

struct NvAPITimingRequest_t {
    uint32_t unVersion;
    uint32_t unWidth;
    uint32_t unHeight;
    float flRefreshHz;
    uint32_t reserved[4];
};
static_assert(sizeof(NvAPITimingRequest_t) == 32);
constexpr uint32_t k_unNvAPITimingRequestVersion = NvAPIVersion(1, 32);

struct NvAPITiming_t {
    uint16_t unHorizontalVisible;
    uint16_t unHorizontalBorder;
    uint16_t unHorizontalFrontPorch;
    uint16_t unHorizontalSyncWidth;
    uint16_t unHorizontalTotal;
    uint16_t unHorizontalSyncPolarity;
    uint16_t unVerticalVisible;
    uint16_t unVerticalBorder;
    uint16_t unVerticalFrontPorch;
    uint16_t unVerticalSyncWidth;
    uint16_t unVerticalTotal;
    uint16_t unVerticalSyncPolarity;
    uint16_t unInterlaced;
    uint16_t unReserved;
    uint32_t unPixelClock10kHz;
    uint8_t extra[64];
};
static_assert(sizeof(NvAPITiming_t) == 96);

struct NvAPIDisplayPortRead_t {
    uint32_t unVersion;
    uint32_t unDisplayId;
    uint32_t unCommand; ///< 1 reads.
    uint32_t unAddress; ///< In the configuration data.
    uint8_t data[16];
    uint32_t unLength; ///< Reads back as the length read plus one.
    uint32_t unStatus;
    uint8_t reserved[112 - 40];
};
static_assert(sizeof(NvAPIDisplayPortRead_t) == 112);
constexpr uint32_t k_unNvAPIDisplayPortReadVersion = NvAPIVersion(3, 112);

struct NvAPIVersionedWord_t {
    uint32_t unVersion;
    uint32_t unValue;
};
constexpr uint32_t k_unNvAPIVersionedWordVersion = NvAPIVersion(1, 8);

/// How busy a GPU is in each of its domains: graphics, frame buffer, video engine, bus interface...
struct NvAPIDynamicPerformanceStates_t {
    struct Domain_t {
        uint32_t unFlags; ///< Bit 0: the GPU has the domain.
        uint32_t unPercentage;
    };
    uint32_t unVersion;
    uint32_t unFlags;
    Domain_t domains[8];
};
static_assert(sizeof(NvAPIDynamicPerformanceStates_t) == 72);
constexpr uint32_t k_unNvAPIDynamicPerformanceStatesVersion = NvAPIVersion(1, 72);
constexpr uint32_t k_unNvAPIBusInterfaceDomain = 3;

/// A GPU's architecture: 0x130 and above can encode wider frames, and so on.
struct NvAPIGpuArchitecture_t {
    uint32_t unVersion;
    uint32_t unArchitecture;
    uint32_t unImplementation;
    uint32_t unRevision;
};
static_assert(sizeof(NvAPIGpuArchitecture_t) == 16);
constexpr uint32_t k_unNvAPIGpuArchitectureVersion = NvAPIVersion(2, 16);

/// The task the streaming driver hands each GPU every 1.5 s.
struct NvAPIPeriodicTask_t {
    uint32_t unVersion;
    uint32_t unFirst;
    uint32_t unSecond;
};
static_assert(sizeof(NvAPIPeriodicTask_t) == 12);
constexpr uint32_t k_unNvAPIPeriodicTaskVersion = NvAPIVersion(1, 12);

constexpr uint32_t k_unNvAPIMaxPhysicalGpus = 64;

enum ENvAPIEvent : uint32_t {
    NvAPIEvent_Hotplug = 3, ///< The value is 1 when connected.
    NvAPIEvent_Hdcp = 4,    ///< The value is the kind of failure.
};

enum ENvAPIHdcpEvent : uint32_t {
    NvAPIHdcp_LinkLost = 1,
    NvAPIHdcp_Tampered = 2,
    NvAPIHdcp_DeviceRevoked = 4,
};

/// May be called on a thread of the driver.
using NvAPIEventCallback_t = void (*)(uint32_t unDisplayId, uint32_t unValue);

struct NvAPIEventRegistration_t {
    uint32_t unEventType;
    const NvAPIDisplayHandle_t* pDisplay;
    NvAPIEventCallback_t pfnCallback;
};

class CNvAPIWaitable;
using NvAPIHandle_t = void*;

namespace gpu {
class IDevice;
class ITexture;
} // namespace gpu

// The entry points, by interface.
using NvAPI_EnumerateDirectModeDisplays_t = NvAPI_Status (*)(uint32_t unVendorId,
                                                             uint32_t* punCount,
                                                             NvAPIDisplayHandle_t* pDisplays,
                                                             uint32_t unMode);
/// With an in-force flag of 1, the count is 1 and the mode in force is given.
using NvAPI_DirectModeGetDisplayModes_t = NvAPI_Status (*)(const NvAPIDisplayHandle_t* pDisplay,
                                                           uint32_t* punCount,
                                                           NvAPIDisplayMode_t* pModes,
                                                           uint32_t unInForce);
using NvAPI_AcquireDirectModeDisplay_t = NvAPI_Status (*)(uint32_t unVendorId,
                                                          gpu::IDevice* pDevice,
                                                          const NvAPIDisplayHandle_t* pDisplay);
using NvAPI_ReleaseDirectModeDisplay_t = NvAPI_Status (*)(uint32_t unVendorId,
                                                          const NvAPIDisplayHandle_t* pDisplay);
using NvAPI_DirectModeSwitch_t = NvAPI_Status (*)(uint32_t unEnable);
/// The surface's texture can be opened on any device by its shared handle.
using NvAPI_DirectModeCreateSurface_t = NvAPI_Status (*)(const NvAPIDisplayHandle_t* pDisplay,
                                                         const NvAPIDisplayMode_t* pMode,
                                                         uint32_t* punSurfaceId,
                                                         uint64_t* pulSharedHandle);
using NvAPI_DirectModeDestroySurface_t = NvAPI_Status (*)(const NvAPIDisplayHandle_t* pDisplay,
                                                          uint32_t unSurfaceId);
using NvAPI_DirectModeSetDisplayMode_t = NvAPI_Status (*)(const NvAPIDisplayHandle_t* pDisplay,
                                                          const NvAPIDisplayMode_t* pMode);
using NvAPI_DirectModeRenderWait_t = NvAPI_Status (*)(gpu::IDevice* pDevice,
                                                      const NvAPIDisplayHandle_t* pDisplay,
                                                      uint32_t unEnable);
using NvAPI_DirectModePresent_t = NvAPI_Status (*)(const NvAPIDisplayHandle_t* pDisplay,
                                                   uint32_t unSurfaceId, uint32_t unPresentMode,
                                                   gpu::IDevice* pDevice);
using NvAPI_GetDirectModePresentStats_t = NvAPI_Status (*)(const NvAPIDisplayHandle_t* pDisplay,
                                                           NvAPIPresentStats_t* pStats);
/// The waitable lives as long as the display is acquired. Waits are in milliseconds.
using NvAPI_DirectModeGetWaitableObject_t = NvAPI_Status (*)(const NvAPIDisplayHandle_t* pDisplay,
                                                             CNvAPIWaitable** ppWaitable);
using NvAPI_GetDisplayTiming_t = NvAPI_Status (*)(uint32_t unDisplayId,
                                                  const NvAPITimingRequest_t* pRequest,
                                                  NvAPITiming_t* pTiming);
using NvAPI_RegisterEventCallback_t = NvAPI_Status (*)(const NvAPIEventRegistration_t* pRequest,
                                                       NvAPIHandle_t* phRegistration);
using NvAPI_UnregisterEventCallback_t = NvAPI_Status (*)(NvAPIHandle_t hRegistration);
/// The version in hundredths: 572.60 is 57260.
using NvAPI_GetDriverVersion_t = NvAPI_Status (*)(uint32_t* punVersion, char (*pchBranch)[64]);
using NvAPI_GetPhysicalGpuFromDisplayId_t = NvAPI_Status (*)(uint32_t unDisplayId,
                                                             NvAPIHandle_t* phGpu);
using NvAPI_DisplayPortAuxRead_t = NvAPI_Status (*)(NvAPIHandle_t hGpu,
                                                    NvAPIDisplayPortRead_t* pRequest);
using NvAPI_DeclareVRProcessType_t = NvAPI_Status (*)(uint32_t unRole);
using NvAPI_CreateLowLatencyDeviceHint_t = NvAPI_Status (*)(uint32_t unEnable);
using NvAPI_DeviceQuery_t = NvAPI_Status (*)(gpu::IDevice* pDevice, NvAPIVersionedWord_t* pRecord);
using NvAPI_GetErrorMessage_t = NvAPI_Status (*)(NvAPI_Status nStatus, char (*pchText)[64]);
using NvAPI_GetDisplayHandleFromDisplayId_t = NvAPI_Status (*)(uint32_t unDisplayId,
                                                               NvAPIHandle_t* phDisplay);
using NvAPI_GetDxgiAdapterLuid_t = NvAPI_Status (*)(NvAPIHandle_t hDisplay, uint64_t* pulLuid);
using NvAPI_TextureCall_t = NvAPI_Status (*)(gpu::ITexture* pResource, uint32_t unFlag);
/// Up to k_unNvAPIMaxPhysicalGpus handles.
using NvAPI_EnumPhysicalGpus_t = NvAPI_Status (*)(NvAPIHandle_t* phGpus, uint32_t* punCount);
using NvAPI_GetGpuArchitecture_t = NvAPI_Status (*)(NvAPIHandle_t hGpu,
                                                    NvAPIGpuArchitecture_t* pArchitecture);
using NvAPI_PeriodicGpuTask_t = NvAPI_Status (*)(NvAPIHandle_t hGpu, NvAPIPeriodicTask_t* pTask);
using NvAPI_GetDynamicPerformanceStates_t =
    NvAPI_Status (*)(NvAPIHandle_t hGpu, NvAPIDynamicPerformanceStates_t* pStates);

enum class ENvAPIWaitResult {
    Signalled,
    TimedOut,
    Failed, ///< What it stands for is gone, as a display that is unplugged.
};

/// A waitable object of the driver: signalled when it was set within the milliseconds, which
/// resets it.
class CNvAPIWaitable {
public:
    virtual ENvAPIWaitResult Wait(uint32_t unMilliseconds) = 0;
    virtual void Reset() = 0;

protected:
    ~CNvAPIWaitable() = default;
};

#pragma GCC visibility push(default)
extern "C" void* nvapi_QueryInterface(uint32_t unInterfaceId);
#pragma GCC visibility pop
