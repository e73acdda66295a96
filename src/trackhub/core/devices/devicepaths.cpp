#include "trackhub/core/devices/devicepaths.h"

#include "vrcommon/input/trackerroles.h"
#include "vrcommon/paths/pathtext.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr const char* k_aliasRoots[] = {
    "/devices/*",         "/remote/user/*",       "/user/hand/left", "/user/hand/right",
    "/user/hand/primary", "/user/hand/secondary", "/user/head",      "/user/gamepad",
    "/user/treadmill",    "/user/stylus",
};

/// Where trackers are worn. A binding may name these before any tracker is there.
constexpr const char* k_trackerAliasRoots[] = {
    "/user/foot/*",  "/user/ankle/*", "/user/knee/*", "/user/shoulder/*", "/user/elbow/*",
    "/user/wrist/*", "/user/waist",   "/user/chest",  "/user/camera",     "/user/keyboard",
};

} // namespace

void CDevicePaths::AddAliasRoots(CPathManager_Server& paths) {
    for (const char* pchRoot : k_aliasRoots)
        paths.AddAliasRoot(pchRoot);
    for (const char* pchRoot : k_trackerAliasRoots)
        paths.AddAliasRoot(pchRoot);
}

void CDevicePaths::OnDeviceAdded(TrackedDeviceIndex_t unDevice) {
    auto sName = m_services.GetProperty<std::string>(unDevice, Prop_RegisteredDeviceType_String);
    if (sName.empty()) {
        sName = m_services.GetProperty<std::string>(unDevice, Prop_TrackingSystemName_String) +
                "/" + m_services.GetProperty<std::string>(unDevice, Prop_SerialNumber_String);
    }
    const std::string& sPath = m_ownPaths[unDevice] = "/devices/" + SanitizePathComponent(sName);

    const CPathAccessor paths(&m_services.paths);
    const PropertyContainerHandle_t ulDevice = m_services.GetContainer(unDevice);
    paths.Set<uint64_t>(ulDevice, "/device_path", paths.ToHandle(sPath));
    SetAlias(sPath, ulDevice);
}

void CDevicePaths::AssignUserPaths(const Assignment_t& assignment) {
    // A device takes its name from the alias that was set last, so all that go must go first.
    const Assignment_t previous = std::exchange(m_userPaths, assignment);
    for (const auto& entry : previous) {
        if (std::ranges::count(assignment, entry) == 0) {
            SetAlias(entry.first, k_ulInvalidPropertyContainer);
            SetAlias(m_ownPaths[entry.second], m_services.GetContainer(entry.second));
        }
    }
    for (const auto& entry : assignment) {
        if (std::ranges::count(previous, entry) == 0)
            SetAlias(entry.first, m_services.GetContainer(entry.second));
    }
}

void CDevicePaths::SetBoundTrackerPath(TrackedDeviceIndex_t unDevice, const std::string& sPath) {
    const CPathAccessor paths(&m_services.paths);
    paths.Set<uint64_t>(m_services.GetContainer(unDevice), "/bound_tracker_path",
                        sPath.empty() ? k_ulInvalidPathHandle : paths.ToHandle(sPath));
    paths.Set<int32_t>(m_services.GetContainer(unDevice), "/bound_tracker_role",
                       GetTrackerRoleForUserPath(sPath));
}

void CDevicePaths::SetAlias(const std::string& sPath, PropertyContainerHandle_t ulDevice) {
    const PathHandle_t ulPath = CPathAccessor(&m_services.paths).ToHandle(sPath);
    if (m_services.paths.SetAliasPath(ulPath, k_ulRootPathContainer, ulDevice))
        LogWithLevel(LogLevel_Warning, "Unable to set the device path %s\n", sPath.c_str());
}
