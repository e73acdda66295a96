/*
 * Reads component values in one batch for each device and hands them to the signals of the filter
 * graph. AddDevice and AddComponent lay out the batches while the graph is built, FindDevices
 * renews the container handles cached for the paths, and Read runs the batches and copies the
 * numbers on.
 */
#include "appcore/input/engine/componentreader.h"

#include "vrcommon/input/inputpaths.h"
#include "vrcommon/paths/pathhandle.h"

using namespace vr;

namespace {

float ToNumber(const InputValue_t& value) {
    switch (value.eType) {
    case InputValueType_Boolean:
        return value.unBoolean != 0;
    case InputValueType_Scalar:
        return value.flScalar;
    default:
        return 1;
    }
}

} // namespace

DeviceSlot_t CComponentReader::AddDevice(const std::string& sDevicePath) {
    const PathHandle_t ulPath = m_paths.ToHandle(sDevicePath);
    const DeviceSlot_t unSlot =
        std::ranges::find(m_devices, ulPath, &Device_t::ulPath) - m_devices.begin();
    // The container is looked up at once, so Read can serve a new device even before the next
    // FindDevices.
    if (unSlot == m_devices.size())
        m_devices.push_back({ulPath, FindDevice(ulPath)});
    return unSlot;
}

void CComponentReader::AddComponent(const std::string& sFullPath, SignalIndex_t unSignal) {
    const ComponentPath_t path = SplitComponentPath(sFullPath);
    Device_t& device = m_devices[AddDevice(path.sDevice)];
    // The read keeps the address of its buffer, which a deque leaves in place as it grows; a
    // vector could move it.
    device.reads.push_back({PathHandleToPropertyId(m_paths.ToHandle(path.sComponent)),
                            &m_values.emplace_back(), sizeof(InputValue_t)});
    device.signals.push_back(unSignal);
}

PropertyContainerHandle_t CComponentReader::FindDevice(PathHandle_t ulDevicePath) const {
    // A device path lies below no other alias, so there is none to follow.
    return CPropertyAccessor(&m_properties)
        .Get<uint64_t>(k_ulRootPathContainer, PathHandleToPropertyId(ulDevicePath));
}

void CComponentReader::FindDevices() {
    for (Device_t& device : m_devices)
        device.ulContainer = FindDevice(device.ulPath);
}

void CComponentReader::Read(std::span<Signal_t> signals, bool bSeeInternal, int64_t nNowTicks) {
    const auto eLeastVisibility = bSeeInternal ? InputValueVisibility_LumetraInternal
                                               : InputValueVisibility_AvailableButHidden;
    for (Device_t& device : m_devices) {
        const bool bRead =
            device.ulContainer && !device.reads.empty() &&
            m_properties.ReadPropertyBatch(device.ulContainer, device.reads.data(),
                                           device.reads.size()) == TrackedProp_Success;
        // Runs even when the batch failed or no device is there, because a signal left unset would
        // keep bChanged from an earlier frame. A button held while its device vanishes thus goes
        // from 1 to 0 at nNowTicks.
        for (size_t i = 0; i < device.reads.size(); ++i) {
            const PropertyRead_t& read = device.reads[i];
            const auto& value = *static_cast<const InputValue_t*>(read.pBuffer);
            if (bRead && read.eError == TrackedProp_Success &&
                read.unTag == k_unInputValuePropertyTag && value.eVisibility >= eLeastVisibility) {
                signals[device.signals[i]].Set(ToNumber(value), value.nTimeTicks);
            } else {
                signals[device.signals[i]].Set(0, nNowTicks);
            }
        }
    }
}

DeviceRestriction_t CComponentReader::Restrict(PathHandle_t ulDevicePath) const {
    if (ulDevicePath == k_ulInvalidPathHandle)
        return {};
    const auto known = std::ranges::find(m_devices, ulDevicePath, &Device_t::ulPath);
    // A path that is not bound is looked up without taking a slot. Its container still lets
    // Matches find the device under another name.
    return {ulDevicePath, known != m_devices.end() ? known->ulContainer : FindDevice(ulDevicePath)};
}
