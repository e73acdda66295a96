#pragma once

#include "tandril/deviceenums.h"

namespace vr {

/// Lets a driver that watches its hardware while the system is off start the system.
class IVRWatchdogHost {
public:
    /// `eClass` is the class of the device that the user woke.
    virtual void WatchdogWakeUp(ETrackedDeviceClass eClass) = 0;

protected:
    ~IVRWatchdogHost() = default;
};

inline constexpr char IVRWatchdogHost_Version[] = "IVRWatchdogHost_002";

} // namespace vr
