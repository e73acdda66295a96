#pragma once

#include <cstdint>

namespace lattice {

struct FrameTiming_t;

/// Decides how a client's frames are paced. It is called on the thread that waits for a frame.
class IFramerateGovernor {
public:
    virtual ~IFramerateGovernor() = default;

    /// When the host has told of a new refresh.
    virtual void OnFrameTiming(uint64_t ulClientFrame, const FrameTiming_t* pTiming) = 0;

    // In display periods, beyond the one that every frame takes.
    virtual int32_t GetAdditionalFramesToPredict() = 0;
    virtual int32_t GetFramesToThrottle() = 0;
};

} // namespace lattice
