#pragma once

#include "trackhub/core/devices/pendingdevices.h"
#include "trackhub/drivers/driverloader.h"

#include <condition_variable>
#include <set>
#include <thread>

/// Loads the drivers, runs their frames and activates their devices, all on the main thread.
class CDriverRunner {
public:
    struct Callbacks_t {
        /// Right after a device's activation.
        std::function<void(const AnnouncedDevice_t&, vr::TrackedDeviceIndex_t)> onDeviceAdded;
        std::function<void()> onActivationFailed;
        /// At the end of a loading pass, before those who wait for it go on.
        std::function<void()> onDriversLoaded;
    };

    CDriverRunner(const DeviceServices_t& services, IDriverServer& server, CPendingDevices& pending,
                  Callbacks_t callbacks);

    /// Loads the drivers if somebody has asked for them, and gives each loaded one its frame.
    void RunFrame();

    /// The drivers that have been loaded, in load order.
    const std::vector<CServerTrackedDeviceProvider*>& GetProviders() const { return m_providers; }

    /// Deactivates the devices and unloads the drivers.
    void Shutdown();

    // Any thread may call the rest.

    /// Not for the main thread. Has the drivers loaded, unless there is a headset already, and
    /// gives 0 when there is one. VRInitError_Init_Retry when loading takes long.
    vr::EVRInitError WaitForHeadset();

    /// Why the driver did not load, or its headset did not activate.
    vr::EVRInitError GetDriverError(std::string_view svDriver) const;

    bool IsPastDriverFrameDeadline() const;

private:
    bool TakeLoadRequest();
    void LoadDrivers();
    void LoadForcedDriver(const std::string& sName);
    void LoadUntilHeadset();
    bool LoadAndInitDriver(uint32_t unDriver);
    void AddPendingDevicesToSharedState();
    bool ActivateDevice(const AnnouncedDevice_t& device);
    void NoteDriverResult(uint32_t unDriver, vr::EVRInitError eError);
    void PublishHeadsetError();

    const DeviceServices_t& m_services;
    CPendingDevices& m_pending;
    const Callbacks_t m_callbacks;
    const std::thread::id m_mainThread = std::this_thread::get_id();

    CDriverLoader m_loader;
    std::vector<CServerTrackedDeviceProvider*> m_providers;
    std::set<uint32_t> m_triedDrivers; ///< In this pass.
    vr::EVRInitError m_eBestError = vr::VRInitError_None;
    int32_t m_nBestErrorRank = INT32_MIN;
    bool m_bHeadsetErrorIsStale = false;
    int64_t m_nFrameDeadlineTicks = INT64_MAX;

    mutable std::mutex m_mutex; ///< Guards all below.
    std::condition_variable m_passEnded;
    bool m_bLoadRequested = false;
    uint32_t m_unPassCount = 0;
    vr::EVRInitError m_eHeadsetError = vr::VRInitError_Init_NotInitialized;
    std::map<uint32_t, vr::EVRInitError> m_driverErrors;
};
