// Writes settings in which this machine's GPU has a known, low speed. A compositor that finds them
// is content with its first measurement, and recommends the headset's own render size.

#include "gpu/device.h"
#include "vrcore/json.h"

int main(int nArguments, char** ppchArguments) {
    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    Json::Value settings;
    Json::Value& speed = settings["GpuSpeed"];
    speed["gpuSpeedVendor"] = adapters.empty() ? "" : adapters.front().sDescription.substr(0, 63);
    speed["gpuSpeedDriver"] = "Unknown";
    speed["gpuSpeedVersion"] = 2;
    speed["gpuSpeedCount"] = 1;
    speed["gpuSpeed0"] = 2;
    return nArguments == 2 && Json_WriteFile(ppchArguments[1], settings) ? 0 : 1;
}
