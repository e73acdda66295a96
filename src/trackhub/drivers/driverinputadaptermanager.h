#pragma once

#include "tandril/controllerstate.h"
#include "trackhub/drivers/driverserver.h"

#include <array>
#include <memory>
#include <mutex>

class CLegacyInputDevice;
namespace vr {
class IVRProperties;
}

/// Makes the devices of drivers that report buttons and axes by number look like any other: it
/// gives them input components with fixed paths, and turns haptic events into their pulses.
/// Any thread may call it. Reports about other devices, or out of range, are ignored.
class CDriverInputAdapterManager {
public:
    CDriverInputAdapterManager(IDriverServer& server, vr::IVRProperties& properties);
    ~CDriverInputAdapterManager();

    /// For each device after its activation. Only one with a controller component is adopted.
    void AddDevice(vr::TrackedDeviceIndex_t unDevice);

    /// Must come before `CDriverManager::ResetDevices`.
    void RemoveDevices();

    /// For each queued `VREvent_Input_HapticVibration`, on the thread that adds and removes.
    void OnHapticEvent(const vr::VREventData_t& data);

    void SetButtonPressed(vr::TrackedDeviceIndex_t unDevice, vr::EVRButtonId eButton,
                          double flTimeOffset);
    void SetButtonUnpressed(vr::TrackedDeviceIndex_t unDevice, vr::EVRButtonId eButton,
                            double flTimeOffset);
    void SetButtonTouched(vr::TrackedDeviceIndex_t unDevice, vr::EVRButtonId eButton,
                          double flTimeOffset);
    void SetButtonUntouched(vr::TrackedDeviceIndex_t unDevice, vr::EVRButtonId eButton,
                            double flTimeOffset);
    void UpdateAxis(vr::TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                    const vr::VRControllerAxis_t& axis);
    void SetProximity(vr::TrackedDeviceIndex_t unDevice, bool bNear);

private:
    std::shared_ptr<CLegacyInputDevice> FindDevice(vr::TrackedDeviceIndex_t unDevice);

    IDriverServer& m_server;
    vr::IVRProperties& m_properties;

    std::mutex m_mutex;
    std::array<std::shared_ptr<CLegacyInputDevice>, vr::k_unMaxTrackedDeviceCount> m_devices;
};
