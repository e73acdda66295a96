#pragma once

#include "trackhub/core/devices/devicepaths.h"
#include "trackhub/core/devices/handselection.h"

/// Decides which device is the user's head, hands, gamepad, treadmill and stylus, and where
/// trackers are worn. For the main thread.
class CDeviceRoles {
public:
    explicit CDeviceRoles(const DeviceServices_t& services)
        : m_services(services), m_paths(services) {}

    void OnDeviceAdded(vr::TrackedDeviceIndex_t unDevice, vr::ETrackedDeviceClass eClass);
    void ProcessEvent(const VREventRecord_t& event);

    /// Deals the roles out again if anything that they depend on has changed.
    void RunFrame();

private:
    struct Device_t {
        vr::TrackedDeviceIndex_t unIndex;
        vr::ETrackedDeviceClass eClass;
        std::string sTrackerSetting; ///< As last applied.
        std::string sTrackerPath;
        std::string sOwnControllerType; ///< What a tracker was before its setting changed that.
    };

    /// The path of a device that is there once at most; empty for any other.
    std::string GetFixedUserPath(const Device_t& device) const;
    std::optional<HandCandidate_t> GetHandCandidate(const Device_t& device) const;
    void ApplyTrackerSetting(Device_t& tracker);
    void PublishHands(const Hands_t& hands);
    void KeepHandsPublished();

    const DeviceServices_t& m_services;
    CDevicePaths m_paths;
    std::vector<Device_t> m_devices;
    Hands_t m_hands;
    bool m_bStale = false;
};
