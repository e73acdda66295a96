#pragma once

#include "gpu/object.h"

namespace gpu {

enum class EQueryType {
    Event,            ///< Ready once the GPU has finished everything before it.
    Timestamp,        ///< The GPU's clock at that point.
    TimestampDisjoint ///< Ends a run of timestamps, and tells how to read them.
};

struct QueryData_t {
    uint64_t ulTimestamp = 0; ///< In ticks.
    uint64_t ulFrequency = 0; ///< Ticks in a second.
    bool bDisjoint = false;   ///< The timestamps mean nothing: the device has no clock.
};

class GPU_API IQuery : public IDeviceChild {
public:
    virtual EQueryType GetType() const = 0;
};

/// A counter that orders work between devices and processes. See IContext::Signal and Wait.
class GPU_API IFence : public IDeviceChild {
public:
    virtual SharedHandle_t GetSharedHandle() const = 0;
    virtual uint64_t GetCompletedValue() const = 0;

    /// Waits on the CPU, on any thread, until the counter is at least this value.
    virtual bool WaitForValue(uint64_t ulValue, Timeout_t timeout) = 0;

    /// Sets the counter at once, on any thread, whatever work the device still has.
    virtual void SetValue(uint64_t ulValue) = 0;
};

} // namespace gpu
