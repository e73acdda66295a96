#pragma once

#include "appcore/system/systemcontext.h"
#include "tandril/propertyaccessor.h"

/// Which devices there are, and their properties. For any thread; nothing allocates.
class CSystemDevices {
public:
    explicit CSystemDevices(const SystemContext_t& context) : m_context(context) {}

    vr::ETrackedDeviceClass GetSharedClass(vr::TrackedDeviceIndex_t unDevice) const;
    /// What legacy input makes of the device, else its own class.
    vr::ETrackedDeviceClass GetClass(vr::TrackedDeviceIndex_t unDevice) const;
    bool IsConnected(vr::TrackedDeviceIndex_t unDevice) const;
    /// The two levels that are timing out read as those that they follow.
    vr::EDeviceActivityLevel GetActivityLevel(vr::TrackedDeviceIndex_t unDevice) const;
    vr::TrackedDeviceIndex_t GetIndexForRole(vr::ETrackedControllerRole eRole) const;
    vr::ETrackedControllerRole GetRole(vr::TrackedDeviceIndex_t unDevice) const;
    uint32_t GetSortedIndicesOfClass(vr::ETrackedDeviceClass eClass,
                                     std::span<vr::TrackedDeviceIndex_t> sorted,
                                     vr::TrackedDeviceIndex_t unReference) const;

    template <class T>
    std::optional<T> GetProperty(vr::TrackedDeviceIndex_t unDevice,
                                 vr::ETrackedDeviceProperty eProperty,
                                 vr::ETrackedPropertyError* peError) const {
        // The writer may have left any byte in a bool.
        std::conditional_t<std::is_same_v<T, bool>, uint8_t, T> value{};
        const vr::PropertyInfo_t info = ReadProperty(
            unDevice, eProperty, vr::PropertyTagOf_t<T>::value, &value, sizeof(value), peError);
        return info.eError ? std::nullopt : std::optional(static_cast<T>(value));
    }

    /// A value with another tag gives TrackedProp_WrongDataType.
    vr::PropertyInfo_t ReadProperty(vr::TrackedDeviceIndex_t unDevice,
                                    vr::ETrackedDeviceProperty eProperty, vr::PropertyTypeTag unTag,
                                    void* pBuffer, uint32_t unBufferSize,
                                    vr::ETrackedPropertyError* peError) const;

private:
    const SystemContext_t& m_context;
};
