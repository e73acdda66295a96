#pragma once

#include "system/client/connectedapplication.h"
#include "tandril/internal/inputinternal.h"

/// The test's process as an application with actions, on the simulated controllers.
class InputApplication : public ConnectedApplication {
protected:
    static constexpr vr::TrackedDeviceIndex_t k_unRightHand = 2;

    static vr::IVRInput& Input() { return *vr::VRInput(); }
    static vr::IVRInputInternal& InputInternal() {
        return Get<vr::IVRInputInternal>(vr::IVRInputInternal_Version);
    }

    /// Writes the manifest and its bindings with those options, and gives the manifest's path.
    std::string WriteManifest(const std::string& sOptions = "{}");
    /// Returns when the actions are bound.
    void UseManifest(const std::string& sOptions = "{}");

    /// A path that does not start with "/" is that of an action of "/actions/main".
    static vr::PathHandle_t Handle(const std::string& sPath);
    static vr::EVRInputError Update(int32_t nPriority = 0);
    static vr::DigitalActionData_t Digital(const std::string& sAction);

    /// Returns when the server has the new value.
    void Operate(vr::TrackedDeviceIndex_t unDevice, const std::string& sComponentAndValue) {
        ASSERT_EQ(DebugRequest(unDevice, "input /input/" + sComponentAndValue), "ok");
    }
    /// What the device has been asked to play, once there is any.
    std::string WaitForHaptics(vr::TrackedDeviceIndex_t unDevice);
    /// Drops the events before it.
    static std::optional<vr::VREvent_t> WaitForEvent(vr::EVREventType eType);
};
