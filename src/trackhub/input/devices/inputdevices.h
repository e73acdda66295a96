#pragma once

#include "tandril/internal/pathsinternal.h"
#include "trackhub/input/devices/inputdeviceinfo.h"
#include "trackhub/input/inputservices.h"
#include "vrcommon/sharedstate/inputstate.h"

/// The devices' input records and their picture in VR_InputState. It follows the alias paths, so
/// that each component is known under the path by which applications name its device.
/// For any thread.
class CInputDevices final : private vr::IAliasPathListener {
public:
    explicit CInputDevices(const InputServices_t& services);
    ~CInputDevices();

    bool Init();

    /// Null for a container that is no tracked device's. From then on the device counts as known.
    InputDeviceInfo_t* GetDeviceInputInfo(vr::PropertyContainerHandle_t ulContainer);

    /// Null unless the device is known.
    InputDeviceInfo_t* FindDevice(vr::TrackedDeviceIndex_t unDevice);

    /// Calls the function for each known device, with that device's lock held.
    template <class Function>
    void ForEachDevice(Function function) {
        for (InputDeviceInfo_t& device : m_devices) {
            if (!device.bKnown)
                continue;
            const std::scoped_lock lock(device.mutex);
            function(device);
        }
    }

    /// Gives the component its handle and full paths, and lists it. Needs the device's lock.
    InputComponent_t& AddComponent(InputDeviceInfo_t& device, InputComponent_t component);

    /// Assigns the profile's input sources to the components at or below them, on every device.
    void UpdateInputSourceHandles(const Json::Value& profile);

    /// Replaces the table of claimed input sources. For the main thread.
    void SetClaimedSources(const std::set<vr::PathHandle_t>& sources);

private:
    void AliasPathAdded(vr::PathHandle_t ulAliasPath, vr::PropertyContainerHandle_t ulContainer,
                        uint64_t ulDevice) override;
    void AliasPathRemoved(vr::PathHandle_t ulAliasPath, vr::PropertyContainerHandle_t ulContainer,
                          uint64_t ulDevice) override;
    vr::PathHandle_t GetBestAliasPath(vr::PropertyContainerHandle_t ulDevice) const;

    // These need the device's lock.
    void SetDevicePath(InputDeviceInfo_t& device, vr::PathHandle_t ulPath, const char* pchCause);
    void QualifyPaths(const InputDeviceInfo_t& device, InputComponent_t& component) const;
    void Describe(const InputDeviceInfo_t& device, const InputComponent_t& component);

    const InputServices_t& m_services;
    CSharedBlock<InputState_t> m_state;
    std::array<InputDeviceInfo_t, vr::k_unMaxTrackedDeviceCount> m_devices;
    std::set<vr::PathHandle_t> m_claimedSources;
};
