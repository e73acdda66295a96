#pragma once

#include "tandril/controlpanel.h"

#include <functional>

class CAppCore;
class CClientObjects;
class CLogForwarder;
class CSceneMixerLink;

/// Control over the running system: requests to the server, and flags in the shared blocks.
/// A request that gets no answer gives 0 or false. For any thread.
class CVRControlPanel final : public vr::IVRControlPanel {
public:
    using SystemLauncher_t = std::function<vr::EVRInitError()>;

    CVRControlPanel(CClientObjects& objects, CSceneMixerLink& sceneMixer,
                    CLogForwarder& logForwarder, SystemLauncher_t launchForStatusPanel);

    uint32_t GetDriverCount() override;
    uint32_t GetDriverName(uint32_t unIndex, char* pchBuffer, uint32_t unBufferSize) override;
    vr::EVRInitError GetDriverHmdError(const char* pchDriver) override;
    uint32_t GetDisplayCount(const char* pchDriver) override;
    uint32_t GetDisplayName(const char* pchDriver, uint32_t unIndex, char* pchBuffer,
                            uint32_t unBufferSize) override;
    uint32_t GetDisplayModelNumber(const char* pchDriver, const char* pchDisplay, char* pchBuffer,
                                   uint32_t unBufferSize) override;
    uint32_t GetDisplaySerialNumber(const char* pchDriver, const char* pchDisplay, char* pchBuffer,
                                    uint32_t unBufferSize) override;

    bool QuitProcess(uint32_t unPid, bool bRestart) override;
    bool ForceQuitProcess(uint32_t unPid) override;
    bool QuitAll(bool bRestart) override;
    void SetMasterProcess() override;
    bool SetMasterProcessRestartHint() override;
    void StartAutolaunchOverlays() override;
    void AbortApplicationTransition() override;
    void PowerOffTrackedDevice(vr::TrackedDeviceIndex_t unDevice) override;
    vr::EVRInitError LaunchSystemForStatusPanel() override { return m_launchForStatusPanel(); }

    void SetTrackingStateValue(uint32_t unValue) override;
    uint32_t GetTrackingStateValue() override;
    void LogMessageToServer(uint64_t ulTarget, const char* pchLogName, uint32_t unTimeMs,
                            uint32_t unLevel, const char* pchText) override;
    bool WritePropertyDataToFile(const char* pchPath) override;
    uint64_t GetWebServerSecret() override;
    vr::ESceneMixerError RegisterExternalWebRoot(const char* pchPath) override;

    void SetNotificationsAllowed(bool bAllowed) override;
    bool GetNotificationsAllowed() override;
    void SetCameraRoomViewForSceneApps(bool bEnabled) override;
    bool GetCameraRoomViewForSceneApps() override;
    void MarkOverlayFlag(vr::VROverlayHandle_t ulOverlay) override;

    vr::EVRInitError ReturnNotInitialized() override { return vr::VRInitError_Init_NotInitialized; }
    vr::TrackedDeviceIndex_t ReturnInvalidIndex() override {
        return vr::k_unTrackedDeviceIndexInvalid;
    }

private:
    CClientObjects& m_objects;
    CAppCore& m_connection;
    CSceneMixerLink& m_sceneMixer;
    CLogForwarder& m_logForwarder;
    const SystemLauncher_t m_launchForStatusPanel;
};
