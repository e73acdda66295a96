#pragma once

#include "tandril/propertyaccessor.h"
#include "trackhub/core/clients/eventqueue.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcommon/sharedstate/trackingstate.h"

/// The members of the server that everything about devices works with.
struct DeviceServices_t {
    CDriverManager& drivers;
    CSettingsManager& settings;
    CPropertyManager& properties;
    CPathManager_Server& paths;
    CEventQueue& events;
    const CSharedBlock<TrackingState_t>& tracking;

    vr::PropertyContainerHandle_t GetContainer(vr::TrackedDeviceIndex_t unDevice) const {
        return properties.DeviceIndexToPropertyContainer(unDevice);
    }

    /// False, 0 or empty when it cannot be read.
    template <class T>
    T GetProperty(vr::TrackedDeviceIndex_t unDevice, vr::ETrackedDeviceProperty eProperty) const {
        const vr::CPropertyAccessor accessor(&properties);
        if constexpr (std::is_same_v<T, std::string>)
            return accessor.GetString(GetContainer(unDevice), eProperty);
        else
            return accessor.Get<T>(GetContainer(unDevice), eProperty);
    }
};
