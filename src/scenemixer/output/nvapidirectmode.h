#pragma once

#include "outside/nvapi.h"

#include <array>
#include <optional>
#include <vector>

// The process's one direct-mode display of the GPU maker's driver interface, and all of its timing
// state. Everything runs on the thread that owns the graphics device, but for the driver's event
// callbacks, which may come on any thread.

namespace NvAPI {

struct Mode_t {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t numerator = 0;
    uint32_t denominator = 0;

    bool operator==(const Mode_t&) const = default;
};

/// Three integers; the first one 0 means none.
using Compression_t = std::optional<std::array<int32_t, 3>>;

enum EHdcpStatus : int32_t {
    Hdcp_None = 0,
    Hdcp_LinkLost = 1,
    Hdcp_Tampered = 2,
    Hdcp_DeviceRevoked = 3,
    Hdcp_Unknown = 4,
};

struct NvAPIDisplayStatus_t {
    bool bConnected = false;
    int32_t eHdcpStatus = Hdcp_None;

    bool operator==(const NvAPIDisplayStatus_t&) const = default;
};
static_assert(sizeof(NvAPIDisplayStatus_t) == 8);

struct DisplayPortLinkInfo_t {
    uint32_t unAddress;
    uint32_t unLength;
    std::array<uint8_t, 16> data;
};

/// False while one is held. Also lists the display's modes, without repeats, when asked.
bool AcquireDirectModeDisplay(uint32_t unVendorId, uint32_t unWidth, uint32_t unHeight,
                              gpu::IDevice* pDevice, NvAPIDisplayHandle_t** ppDisplay,
                              std::vector<Mode_t>* pModes);
void ReleaseDirectModeDisplay(NvAPIDisplayHandle_t** ppDisplay = nullptr);

/// Formats are DXGI numbers.
bool CreateDirectModeSurface(const NvAPIDisplayHandle_t* pDisplay, const Mode_t& mode,
                             const Compression_t& compression, uint32_t unFormat,
                             uint32_t* punSurfaceId, uint64_t* pulSharedHandle);
NvAPI_Status DestroyDirectModeSurface(const NvAPIDisplayHandle_t* pDisplay, uint32_t unSurfaceId);
bool SetDirectModeDisplayMode(const NvAPIDisplayHandle_t* pDisplay, const Mode_t& mode,
                              const Compression_t& compression, uint32_t unFormat);

/// The nearest rate; of equals, the first.
bool SelectModeForRefresh(const std::vector<Mode_t>& modes, float flRefreshHz, Mode_t* pMode);
/// From the start of vsync to the first visible line.
bool GetVSyncToFlipSeconds(float* pflSeconds);

/// Calls the driver only when the state changes, and always the first time.
bool DirectModeRenderWait(gpu::IDevice* pDevice, const NvAPIDisplayHandle_t* pDisplay,
                          bool bEnable);
/// A target vsync of 0 is none. False when the present was abandoned or failed.
bool Present(gpu::IDevice* pDevice, const NvAPIDisplayHandle_t* pDisplay, uint32_t unSurfaceId,
             uint32_t unPresentMode, uint32_t unTargetVsync);
bool WaitForPresent(const NvAPIDisplayHandle_t* pDisplay, uint32_t unMilliseconds,
                    uint32_t* punFrameIndex);
bool GetTimeSinceLastVsync(const NvAPIDisplayHandle_t* pDisplay, float* pflSeconds,
                           uint64_t* pulCounter);
bool GetDisplayStatus(const NvAPIDisplayHandle_t* pDisplay, NvAPIDisplayStatus_t* pStatus);

/// The compositor declares itself with true.
NvAPI_Status DeclareVRProcess(bool bCompositor);
bool SetLowLatencyDeviceHint(bool bEnable);
bool NeedsBlackLevelFixup(gpu::IDevice* pDevice);
bool ReadDisplayPortLinkInfo(const NvAPIDisplayHandle_t* pDisplay,
                             std::vector<DisplayPortLinkInfo_t>& entries);
void LogDisplayPortLinkInfo(const std::vector<DisplayPortLinkInfo_t>& entries);

// The driver's callbacks.
void OnHotplugEvent(uint32_t unDisplayId, uint32_t unState);
void OnHdcpEvent(uint32_t unDisplayId, uint32_t unType);

} // namespace NvAPI
