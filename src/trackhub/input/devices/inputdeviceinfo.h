#pragma once

#include "tandril/deviceenums.h"
#include "vrcommon/sharedstate/inputvalue.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

/// One input or output of a device. Its name, path, type and handle never change.
struct InputComponent_t {
    vr::VRInputComponentHandle_t ulHandle = 0;
    std::string sName; ///< As the driver spelt it: "/input/trigger/click".
    vr::EInputValueType eType = vr::InputValueType_Unknown;
    vr::EVRScalarType eScalarType = vr::VRScalarType_Absolute;
    vr::EVRScalarUnits eScalarUnits = vr::VRScalarUnits_NormalizedTwoSided;
    vr::EInputValueVisibility eVisibility = vr::InputValueVisibility_Public;
    vr::PathHandle_t ulPath = 0;
    vr::PathHandle_t ulFullPath = 0;    ///< 0 while the device has no path.
    vr::PathHandle_t ulInputSource = 0; ///< The control that it is a part of.
    std::optional<uint32_t> tableIndex; ///< In the shared table, unless that was full.

    /// The input source that is in use while this is pressed, or above the threshold.
    vr::PathHandle_t ulActivitySource = 0;
    float flActivityThreshold = 0.1f;

    bool bValue = false;
    float flValue = 0;
    bool bAutomatic = false; ///< A pose that the server made and no driver has claimed.

    SkeletonValuePaths_t skeletonPaths{};          ///< Within the device.
    SkeletonValuePaths_t qualifiedSkeletonPaths{}; ///< With the device path in front.
    uint32_t unBoneCount = 0;
};

/// The input of one tracked device.
struct InputDeviceInfo_t {
    vr::PropertyContainerHandle_t ulContainer = 0; ///< Never changes.
    std::atomic<bool> bKnown = false;

    /// Guards all below. It is held while a component's value is written, so that values and
    /// changes of the device path reach the container in one order.
    std::mutex mutex;
    std::map<vr::VRInputComponentHandle_t, InputComponent_t> components; ///< None is ever removed.
    vr::PathHandle_t ulDevicePath = 0;
    vr::VRInputComponentHandle_t ulFirstHapticComponent = 0;
    uint32_t unPressCount = 0;

    std::string sControllerType; ///< In lower case.
    std::string sProfilePath;
    vr::ETrackedDeviceClass eClass = vr::TrackedDeviceClass_Invalid;
    vr::ETrackedControllerRole eRoleHint = vr::TrackedControllerRole_Invalid;

    // Subscribers are mailbox names.
    std::set<std::string> inUseSubscribers;
    std::map<vr::PathHandle_t, bool> activityStates;
    std::set<std::string> stateSubscribers;
    std::set<vr::VRInputComponentHandle_t> changedComponents;

    /// The oldest with that path; null when there is none.
    InputComponent_t* FindComponent(vr::PathHandle_t ulPath) {
        for (auto& [ulHandle, component] : components) {
            if (component.ulPath == ulPath)
                return &component;
        }
        return nullptr;
    }

    /// True when somebody is to hear of the change, in the server's next frame.
    bool MarkComponentChanged(const InputComponent_t& component) {
        if (stateSubscribers.empty())
            return false;
        changedComponents.insert(component.ulHandle);
        return true;
    }
};
