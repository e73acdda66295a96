#pragma once

#include "tandril/handles.h"

#include <cstdint>

namespace vr {

using ProfilerEventHandle_t = uint64_t;

enum EVRDebugError : int32_t {
    VRDebugError_None = 0,
    VRDebugError_InvalidArgument = 1,
};

/// Marks in the system's trace, and free-form requests to drivers.
class IVRDebug {
public:
    virtual EVRDebugError EmitVrProfilerEvent(const char* pchMessage) = 0;
    virtual EVRDebugError BeginVrProfilerEvent(ProfilerEventHandle_t* pulEvent) = 0;
    virtual EVRDebugError FinishVrProfilerEvent(ProfilerEventHandle_t ulEvent,
                                                const char* pchMessage) = 0;
    /// Without a buffer for the response, it does not wait for one.
    virtual uint32_t DriverDebugRequest(TrackedDeviceIndex_t unDevice, const char* pchRequest,
                                        char* pchBuffer, uint32_t unBufferSize) = 0;

    virtual ~IVRDebug() = default;
};

inline constexpr char IVRDebug_Version[] = "IVRDebug_001";

} // namespace vr
