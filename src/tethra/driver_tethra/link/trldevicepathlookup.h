#pragma once

#include "tethra/driver_tethra/link/trldevicerecords.h"

#include "tandril/paths.h"

#include <array>
#include <optional>

/// Names a tracked device by the user path whose container it is, as records number paths.
/// The two hand paths are turned into handles once, on first use.
class TRLDevicePathLookup {
public:
    TRLDevicePathLookup(vr::IVRProperties& properties, vr::IVRPaths& paths)
        : m_properties(properties), m_paths(paths) {}

    /// None for the invalid index, head for index 0 (without asking the host), the hand whose
    /// path is bound to the device's container, else TRLDevicePath_Other.
    ETRLDevicePath FromIndex(vr::TrackedDeviceIndex_t unDevice);

private:
    /// The container bound to a hand path, or 0 when the read fails or is not 64 bits.
    uint64_t BoundContainer(size_t unHand, const char* pchPath);

    vr::IVRProperties& m_properties;
    vr::IVRPaths& m_paths;
    std::array<std::optional<vr::PathHandle_t>, 2> m_handHandles;
};
