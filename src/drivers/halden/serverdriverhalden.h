#pragma once

#include "drivers/halden/errortrackeddevice.h"
#include "drivers/halden/oculuschilddevices.h"
#include "drivers/halden/oculushmdlatest.h"
#include "drivers/halden/oculusstate.h"

#include "vrcommon/driverhost/driverhostinterfaces.h"
#include "vrcommon/driverhost/publisheddriverprovider.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// The outside maker's headset as a driver: it finds out whether the headset is attached and the
/// maker's service sees it, starts the maker's runtime on a thread of its own, and shows a failed
/// start to the server as a headset whose activation fails with the start's error.
class CServerDriver_Halden final : public CPublishedDriverProvider {
public:
    static constexpr uint16_t k_usVendorId = 0x2833;
    static constexpr uint16_t k_rgusProductIds[] = {0x137, 0x182, 0x186};
    static constexpr char k_pchUnableToConnectSerial[] = "UnableToConnectToOculusRuntime";
    static constexpr char k_pchLinkNotEnabledSerial[] = "OculusLinkNotEnabled";
    /// How long Init waits for the runtime to start while service and headset are reported.
    static constexpr auto k_initializeTimeout = std::chrono::seconds(2);
    static constexpr auto k_detectionPeriod = std::chrono::seconds(1);
    /// How long the runtime may fail before the compositor is asked to reconnect the display.
    static constexpr int32_t k_nReconnectAfterMs = 5000;

    vr::EVRInitError Init(vr::IVRDriverContext* pContext) override;
    /// Stops the start-up thread where the server ended without Cleanup, as a process that
    /// exits while it holds a server does.
    ~CServerDriver_Halden();

    void Cleanup() override;
    void RunFrame() override;

private:
    vr::ITrackHubDriverHost* Host();
    vr::IVRProperties* Properties();

    static bool IsHeadsetAttached();
    void AddErrorDevice(const char* pchSerial, vr::EVRInitError eError);

    void InitThread();
    void StopInitThread();
    vr::EVRInitError StartRuntime();
    /// Until service and headset are both reported: 0, else 108 when Cleanup began or another
    /// driver provides the headset.
    vr::EVRInitError WaitForHeadset();
    bool IsHeadsetProvidedByAnotherDriver();
    vr::EVRInitError InitializeRuntime();
    vr::EVRInitError RetryFromSearchedFolder(OvrResult_t nFailure);
    vr::EVRInitError ReportBadInstall(OvrResult_t nFailure);
    vr::EVRInitError PublishHeadset();
    void ShutDownDevices();

    void CheckFailureState();
    void RecreateSession();
    void RaiseEvent(vr::EVREventType eType);

    bool m_bQuitRequested = false;
    /// Since the last session that came up on another adapter, until one comes up on this one.
    bool m_bRestartRequested = false;
    COculusState m_state;
    std::unique_ptr<COculusHmdLatest> m_pHmd;
    /// Set by the init thread once the headset works; read by RunFrame.
    std::atomic<COculusHmdLatest*> m_pPublishedHmd = nullptr;
    /// The cameras, controllers and remote of the published headset.
    std::unique_ptr<COculusChildDevices> m_pChildDevices;
    /// Never deleted: the server may still hold any that it was given.
    std::vector<std::unique_ptr<CErrorTrackedDevice>> m_errorDevices;

    std::mutex m_mutex; ///< Guards what follows.
    std::condition_variable m_changed;
    bool m_bStopping = false;
    bool m_bInitFinished = false;
    OvrDetectResult_t m_detection{};
    std::thread m_initThread;

    DriverHostInterfaces_t m_interfaces;
};
