#pragma once

#include "appcore/input/engine/signal.h"
#include "vrcommon/sharedstate/inputvalue.h"

#include <deque>

using DeviceSlot_t = uint32_t;

/// Which devices a caller means: all, or the one at a path, under whatever name it is bound.
struct DeviceRestriction_t {
    vr::PathHandle_t ulPath = vr::k_ulInvalidPathHandle;
    vr::PropertyContainerHandle_t ulContainer = vr::k_ulInvalidPropertyContainer;
};

/// Copies component values from the devices' shared containers into signals, one batch a device.
class CComponentReader {
public:
    CComponentReader(vr::IVRPaths& paths, vr::IVRProperties& properties)
        : m_paths(&paths), m_properties(properties) {}

    /// The same path gives the same slot.
    DeviceSlot_t AddDevice(const std::string& sDevicePath);
    /// A component that is neither switch nor number reads as 1 while it exists.
    void AddComponent(const std::string& sFullPath, SignalIndex_t unSignal);

    /// Looks up which device each path leads to now.
    void FindDevices();
    /// Without bSeeInternal, what is reserved for the system reads as 0.
    void Read(std::span<Signal_t> signals, bool bSeeInternal, int64_t nNowTicks);

    size_t GetDeviceCount() const { return m_devices.size(); }
    vr::PathHandle_t GetPath(DeviceSlot_t unSlot) const { return m_devices[unSlot].ulPath; }
    /// Invalid while no device is at the path.
    vr::PropertyContainerHandle_t GetContainer(DeviceSlot_t unSlot) const {
        return m_devices[unSlot].ulContainer;
    }

    DeviceRestriction_t Restrict(vr::PathHandle_t ulDevicePath) const;
    bool Matches(DeviceSlot_t unSlot, const DeviceRestriction_t& restriction) const {
        const Device_t& device = m_devices[unSlot];
        return !restriction.ulPath || restriction.ulPath == device.ulPath ||
               (device.ulContainer && restriction.ulContainer == device.ulContainer);
    }

private:
    struct Device_t {
        vr::PathHandle_t ulPath;
        vr::PropertyContainerHandle_t ulContainer;
        std::vector<vr::PropertyRead_t> reads; ///< Into m_values.
        std::vector<SignalIndex_t> signals;    ///< One for each read.
    };

    vr::PropertyContainerHandle_t FindDevice(vr::PathHandle_t ulDevicePath) const;

    vr::CPathAccessor m_paths;
    vr::IVRProperties& m_properties;
    std::vector<Device_t> m_devices;
    std::deque<InputValue_t> m_values;
};
