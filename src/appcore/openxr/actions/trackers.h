#pragma once

#include "outside/openxr.h"
#include "tandril/tracking.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CQxrAction;
class CQxrInstance;

/// The trackers with a role that an instance has seen. For any thread.
class CQxrViveTrackerHTCX {
public:
    explicit CQxrViveTrackerHTCX(CQxrInstance& instance) : m_instance(instance) {}

    /// Tells the application of a tracker that is new, and follows a known one's role.
    void OnDeviceConnected(vr::TrackedDeviceIndex_t unDevice);

    std::vector<XrViveTrackerPathsHTCX> ListPaths() const;

    /// The null path for any other device.
    XrPath GetRolePathForDevice(vr::TrackedDeviceIndex_t unDevice) const;

    /// Puts the first role among the action's subaction paths before a binding without a user path.
    void ApplySubactionPath(const CQxrAction& action, std::string& sBinding) const;

private:
    struct ViveTrackerRecord_t {
        vr::TrackedDeviceIndex_t unDevice;
        XrViveTrackerPathsHTCX paths;
    };

    CQxrInstance& m_instance;
    mutable std::mutex m_mutex;
    std::deque<ViveTrackerRecord_t> m_trackers; ///< Events point into it.
};
