#pragma once

#include "trackhub/core/devices/deviceservices.h"

/// The alias paths that lead to devices: each device's own below /devices, and those below /user.
/// For the main thread.
class CDevicePaths {
public:
    /// Alias paths, in the order in which they are set.
    using Assignment_t = std::vector<std::pair<std::string, vr::TrackedDeviceIndex_t>>;

    explicit CDevicePaths(const DeviceServices_t& services) : m_services(services) {}

    /// Only before the first path handle is made.
    static void AddAliasRoots(CPathManager_Server& paths);

    void OnDeviceAdded(vr::TrackedDeviceIndex_t unDevice);

    /// Makes these the user's paths, and clears every other that was set before.
    void AssignUserPaths(const Assignment_t& assignment);

    /// Records in the tracker's container which user path it is bound to; empty for none.
    void SetBoundTrackerPath(vr::TrackedDeviceIndex_t unDevice, const std::string& sPath);

private:
    void SetAlias(const std::string& sPath, vr::PropertyContainerHandle_t ulDevice);

    const DeviceServices_t& m_services;
    std::map<vr::TrackedDeviceIndex_t, std::string> m_ownPaths;
    Assignment_t m_userPaths;
};
