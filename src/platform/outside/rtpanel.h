#pragma once

#include <cstdint>

// The library "rtpanel", which gives one process a headset's panel to itself. It is loaded by name:
// callers go through "vrcommon/displays/rtpanelloader.h". Any thread may call it.

struct RtPanelMode_t {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRateNumerator;
    uint32_t refreshRateDenominator;
};

enum ERtPanelSurfaceFlags : uint32_t {
    RtPanelSurface_LegacyHandle = 1,
};

/// A B8G8R8A8_UNorm render target of the panel's size, without a keyed mutex.
struct RtPanelSurface_t {
    int32_t nSharedHandle;
    uint32_t unFlags;
};

#pragma GCC visibility push(default)
extern "C" {

bool WINRT_Initialize();
/// Also releases the display.
void WINRT_Release();

// These need no acquired display.
bool WINRT_HasDisplay(int32_t nEdidVendorId);
bool WINRT_GetAdapterLuid(int32_t nEdidVendorId, uint64_t* pulLuid);

/// False while any process has it.
bool WINRT_AcquireDisplay(int32_t nEdidVendorId, bool bHDR10);
void WINRT_ReleaseDisplay();

// The adapter's name and its driver's version. False when unknown, or too long for the buffer.
bool WINRT_GetDeviceString(char* pchBuffer, uint32_t unBufferSize);
bool WINRT_GetCurrentDriverVersion(char* pchBuffer, uint32_t unBufferSize);

/// Without a buffer, only the count is written. A buffer must hold that many.
bool WINRT_GetDisplayModes(uint32_t* punCount, RtPanelMode_t* pModes);
/// Makes new surfaces, of which the first is drawn next. The vsync counter runs on.
bool WINRT_SetDisplayMode(const RtPanelMode_t* pMode);
bool WINRT_GetDisplayMode(RtPanelMode_t* pMode);

/// As WINRT_GetDisplayModes. There are none until a mode is set.
bool WINRT_GetSurfaces(uint32_t* punCount, RtPanelSurface_t* pSurfaces);

/// Shows the current surface from the next vsync on, and makes the following one current. The GPU
/// must have finished drawing it. Blocks while an earlier present has yet to reach the panel.
bool WINRT_Present();
/// Waits until the last present has reached the panel, and gives the newest vsync.
bool WINRT_WaitForPresent(uint64_t* pulVsyncCounter, float* pflSecondsSinceVsync);
}
#pragma GCC visibility pop

#define RTPANEL_ENTRY_POINTS(X)                                                                    \
    X(WINRT_Initialize)                                                                            \
    X(WINRT_Release)                                                                               \
    X(WINRT_HasDisplay)                                                                            \
    X(WINRT_AcquireDisplay)                                                                        \
    X(WINRT_ReleaseDisplay)                                                                        \
    X(WINRT_GetSurfaces)                                                                           \
    X(WINRT_GetAdapterLuid)                                                                        \
    X(WINRT_GetDisplayModes)                                                                       \
    X(WINRT_SetDisplayMode)                                                                        \
    X(WINRT_GetDisplayMode)                                                                        \
    X(WINRT_GetDeviceString)                                                                       \
    X(WINRT_GetCurrentDriverVersion)                                                               \
    X(WINRT_Present)                                                                               \
    X(WINRT_WaitForPresent)

struct RtPanelApi_t {
#define RTPANEL_DECLARE_ENTRY_POINT(name) decltype(&::name) name = nullptr;
    RTPANEL_ENTRY_POINTS(RTPANEL_DECLARE_ENTRY_POINT)
#undef RTPANEL_DECLARE_ENTRY_POINT
};
