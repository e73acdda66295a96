#pragma once

#include "trackhub/input/devices/controllertypes.h"

/// Loads each device's input profile, and applies what follows from it: the device's controller
/// type, its properties, and which components show that a control is in use. For the main thread.
class CDeviceProfiles {
public:
    CDeviceProfiles(const InputServices_t& services, CControllerTypes& types)
        : m_services(services), m_types(types) {}

    /// With bForce the profile also overrides the properties that the device has already.
    void ApplyDeviceInputProfile(InputDeviceInfo_t& device, bool bForce);

    /// The axes and buttons that applications without actions expect of the well-known controllers.
    void SetLegacyControllerProperties(InputDeviceInfo_t& device);

    /// Whether the device names another type or profile by now than the one that was applied.
    bool IsOutOfDate(InputDeviceInfo_t& device) const;

private:
    /// Needs the device's lock.
    void AssignActiveIndicatorForInput(InputDeviceInfo_t& device, const std::string& sSource,
                                       const std::string& sActivityPath, float flThreshold);

    const InputServices_t& m_services;
    CControllerTypes& m_types;
};
