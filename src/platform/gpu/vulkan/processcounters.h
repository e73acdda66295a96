#pragma once

#include <atomic>
#include <cstdint>

namespace gpu {

/// What all devices of this process have made since the layer was loaded; see
/// GetObjectsMadeInProcess. Each device keeps its own counts besides.
struct ProcessCounters_t {
    std::atomic<uint64_t> ulObjects;
    std::atomic<uint64_t> ulAllocations;
    std::atomic<uint64_t> ulPipelines;
    std::atomic<uint64_t> ulRenderPasses;
};

ProcessCounters_t& GetProcessCounters();

} // namespace gpu
