// Writes settings in which this machine's GPU has a kept speed, a low one. A compositor on the
// software GPU takes it and draws no measurement, which would cost it seconds of every core; one on
// a GPU is content with its first measurement. Both recommend the headset's own render size, as
// they do with the 1 to 3 MP/s that the software GPU measures.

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
