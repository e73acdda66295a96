#pragma once

#include "tandril/errors.h"
#include "tandril/handles.h"
#include "tandril/initerror.h"

#include <cstdint>

namespace vr {

/// Control over the running system, for the status application and the tools.
class IVRControlPanel {
public:
    virtual uint32_t GetDriverCount() = 0;
    virtual uint32_t GetDriverName(uint32_t unIndex, char* pchBuffer, uint32_t unBufferSize) = 0;
    /// Why that driver has no headset; without a name, why the system has none.
    virtual EVRInitError GetDriverHmdError(const char* pchDriver) = 0;
    virtual uint32_t GetDisplayCount(const char* pchDriver) = 0;
    virtual uint32_t GetDisplayName(const char* pchDriver, uint32_t unIndex, char* pchBuffer,
                                    uint32_t unBufferSize) = 0;
    virtual uint32_t GetDisplayModelNumber(const char* pchDriver, const char* pchDisplay,
                                           char* pchBuffer, uint32_t unBufferSize) = 0;
    virtual uint32_t GetDisplaySerialNumber(const char* pchDriver, const char* pchDisplay,
                                            char* pchBuffer, uint32_t unBufferSize) = 0;

    /// Process id 0 is `QuitAll`, for which alone `bRestart` counts.
    virtual bool QuitProcess(uint32_t unPid, bool bRestart = false) = 0;
    /// Makes the caller the process whose exit ends the system.
    virtual void SetMasterProcess() = 0;
    virtual void StartAutolaunchOverlays() = 0;
    virtual bool ForceQuitProcess(uint32_t unPid) = 0;
    virtual void AbortApplicationTransition() = 0;
    virtual void PowerOffTrackedDevice(TrackedDeviceIndex_t unDevice) = 0;

    /// A word that every process can read.
    virtual void SetTrackingStateValue(uint32_t unValue) = 0;
    virtual uint32_t GetTrackingStateValue() = 0;
    /// They are allowed again when the process that forbade them exits.
    virtual void SetNotificationsAllowed(bool bAllowed) = 0;
    virtual bool GetNotificationsAllowed() = 0;
    /// Retired: always `VRInitError_Init_NotInitialized`.
    virtual EVRInitError ReturnNotInitialized() = 0;
    virtual void SetCameraRoomViewForSceneApps(bool bEnabled) = 0;
    virtual bool GetCameraRoomViewForSceneApps() = 0;

    /// Starts the compositor and the other processes, which the status application's `Init` leaves
    /// out.
    virtual EVRInitError LaunchSystemForStatusPanel() = 0;
    /// Target 0 is every subscriber to the log.
    virtual void LogMessageToServer(uint64_t ulTarget, const char* pchLogName, uint32_t unTimeMs,
                                    uint32_t unLevel, const char* pchText) = 0;
    virtual bool WritePropertyDataToFile(const char* pchPath) = 0;
    /// Tells the server that the caller's coming exit is a restart.
    virtual bool SetMasterProcessRestartHint() = 0;
    virtual bool QuitAll(bool bRestart) = 0;
    virtual uint64_t GetWebServerSecret() = 0;
    /// For the application with the scene focus.
    virtual ESceneMixerError RegisterExternalWebRoot(const char* pchPath) = 0;
    /// Has the overlay count as the scene application.
    virtual void MarkOverlayFlag(VROverlayHandle_t ulOverlay) = 0;
    /// Retired: always `k_unTrackedDeviceIndexInvalid`.
    virtual TrackedDeviceIndex_t ReturnInvalidIndex() = 0;

protected:
    ~IVRControlPanel() = default;
};

inline constexpr char IVRControlPanel_Version[] = "IVRControlPanel_006";

} // namespace vr
