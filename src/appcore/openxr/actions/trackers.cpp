/*
 * Keeps a list of generic trackers that have a role, reports new ones as events, and uses their
 * roles to complete binding paths. OnDeviceConnected fills the list, and the other methods read it
 * under the same mutex. ListPaths hands out a copy, which both the enumeration entry point and
 * ApplySubactionPath work on without holding the lock.
 */
#include "appcore/openxr/actions/trackers.h"

#include "appcore/openxr/actions/action.h"
#include "appcore/openxr/actions/instanceinput.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/instance/instance.h"
#include "vrcommon/paths/pathtext.h"

#include <algorithm>

using namespace vr;

void CQxrViveTrackerHTCX::OnDeviceConnected(TrackedDeviceIndex_t unDevice) {
    if (vr_internal::VRSystem()->GetTrackedDeviceClass(unDevice) !=
        TrackedDeviceClass_GenericTracker)
        return;
    // The role is found by matching the device's controller type string against the role table. A
    // tracker whose type is not in the table is left out of the list and raises no event.
    const auto iRole = std::ranges::find(
        GetTrackerRoles(), GetTrackedDeviceStringProperty(unDevice, Prop_ControllerType_String),
        &TrackerRoleEntry_t::GetDeviceControllerType);
    if (iRole == GetTrackerRoles().end())
        return;
    const CQxrInstanceInput& input = m_instance.GetInput();
    const XrViveTrackerPathsHTCX paths{
        XR_TYPE_VIVE_TRACKER_PATHS_HTCX, nullptr,
        input.GetPath(std::string(k_svTrackerDevicePrefix) +
                      SanitizePathComponent(
                          GetTrackedDeviceStringProperty(unDevice, Prop_SerialNumber_String))),
        input.GetPath(iRole->GetRolePath())};
    // The serial number path identifies a tracker across calls, so without it a later connection
    // could not be matched to its record.
    if (paths.persistentPath == XR_NULL_PATH)
        return;

    const std::lock_guard lock(m_mutex);
    for (ViveTrackerRecord_t& tracker : m_trackers) {
        if (tracker.paths.persistentPath != paths.persistentPath)
            continue;
        // The record is changed in place, so an event that still points to it shows the new role.
        // A known tracker raises no second event.
        if (tracker.paths.rolePath != paths.rolePath)
            tracker.paths.rolePath = paths.rolePath;
        return;
    }
    // Adding at the end of a deque leaves references to its elements valid, which keeps the
    // pointers in earlier events usable. A vector could move its elements here.
    m_trackers.push_back({unDevice, paths});
    m_instance.GetEvents().QueueEvent(
        XrEventDataViveTrackerConnectedHTCX{.paths = &m_trackers.back().paths});
}

std::vector<XrViveTrackerPathsHTCX> CQxrViveTrackerHTCX::ListPaths() const {
    const std::lock_guard lock(m_mutex);
    const auto paths = std::views::transform(m_trackers, &ViveTrackerRecord_t::paths);
    return {paths.begin(), paths.end()};
}

XrPath CQxrViveTrackerHTCX::GetRolePathForDevice(TrackedDeviceIndex_t unDevice) const {
    const std::lock_guard lock(m_mutex);
    const auto iTracker = std::ranges::find(m_trackers, unDevice, &ViveTrackerRecord_t::unDevice);
    return iTracker != m_trackers.end() ? iTracker->paths.rolePath : XR_NULL_PATH;
}

void CQxrViveTrackerHTCX::ApplySubactionPath(const CQxrAction& action,
                                             std::string& sBinding) const {
    if (sBinding.starts_with("/user/"))
        return;
    const CQxrInstanceInput& input = m_instance.GetInput();
    // ListPaths takes the mutex itself, and that mutex is not recursive, so this method must not
    // hold it here.
    const std::vector<XrViveTrackerPathsHTCX> trackers = ListPaths();
    for (XrPath ulPath : action.GetSubactionPaths()) {
        const auto iTracker =
            std::ranges::find(trackers, ulPath, &XrViveTrackerPathsHTCX::persistentPath);
        // A subaction path that names a tracker by its persistent path is first replaced by its
        // role's path. Other paths are looked up in the role table as they are.
        if (iTracker != trackers.end())
            ulPath = input.TranslateSubactionPath(iTracker->rolePath);
        const auto iRole = std::ranges::find(GetTrackerRoles(), input.GetText(ulPath),
                                             &TrackerRoleEntry_t::svUserPath);
        if (iRole != GetTrackerRoles().end()) {
            // A binding such as "/input/trigger/click" gets the role path in front. The first
            // match ends the search, and with no match the binding stays unchanged.
            sBinding.insert(0, iRole->GetRolePath());
            return;
        }
    }
}

XrResult qxr_xrEnumerateViveTrackerPathsHTCX(XrInstance hInstance, uint32_t unCapacity,
                                             uint32_t* punCount, XrViveTrackerPathsHTCX* pPaths) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    // The tracker list may be null, so it is checked before the next statement dereferences it.
    QXR_VALIDATE(instance.GetInput().GetTrackers());
    // Applications pass these without their type, too.
    return Enumerate(instance.GetInput().GetTrackers()->ListPaths(), unCapacity, punCount,
                     reinterpret_cast<std::array<std::byte, sizeof(*pPaths)>*>(pPaths),
                     [](auto& element, const XrViveTrackerPathsHTCX& paths) {
                         std::memcpy(&element, &paths, sizeof(paths));
                     });
}
