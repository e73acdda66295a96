#pragma once

#include "trackhub/core/devices/activitytracker.h"
#include "trackhub/core/devices/deviceservices.h"

/// Publishes each device's activity level, and puts the system on standby when the headset has
/// been idle for power/standbyTimeout seconds.
class CDeviceActivity {
public:
    using Providers_t = std::span<CServerTrackedDeviceProvider* const>;

    explicit CDeviceActivity(const DeviceServices_t& services) : m_services(services) {}

    /// For the main thread.
    void RunFrame(Providers_t providers);

    // For any thread. A device may report its input while it is still being activated.
    void OnInput(vr::TrackedDeviceIndex_t unDevice);
    void SetWorn(vr::TrackedDeviceIndex_t unDevice, bool bWorn);
    void ExtendActivityTimeout(vr::TrackedDeviceIndex_t unDevice, double flSeconds);

private:
    /// Needs m_mutex.
    CActivityTracker& GetTracker(vr::TrackedDeviceIndex_t unDevice);

    /// True when the headset's idle time-out has passed.
    bool PublishLevels();
    void SetStandby(bool bStandby, Providers_t providers);

    const DeviceServices_t& m_services;
    bool m_bStandby = false;

    std::mutex m_mutex; ///< Comes before the tracking block's lock.
    PerDevice_t<std::optional<CActivityTracker>> m_trackers;
};
