/*
 * Keeps one zeroed set of counters for the process and reads them one by one, so a result may mix
 * moments.
 */
#include "gpu/vulkan/processcounters.h"

#include "gpu/device.h"

namespace gpu {

ProcessCounters_t& GetProcessCounters() {
    static ProcessCounters_t s_counters{};
    return s_counters;
}

MadeObjects_t GetObjectsMadeInProcess() {
    const ProcessCounters_t& counters = GetProcessCounters();
    return {counters.ulObjects, counters.ulAllocations, counters.ulPipelines,
            counters.ulRenderPasses};
}

} // namespace gpu
