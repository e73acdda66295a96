// The headset tool, as far as the status app runs it, on the simulated headset of simdevices: the
// device that LUMETRA_HEADSETTOOLS_DEVICE names, else the first headset (product 0x2000).
//
//     headsettools version | reboot | status
//     headsettools app|fpga|audio|abridge|ibridge|camera FILE
//     headsettools camboot FILE FILE
//
// "reboot" takes the headset off the bus for LUMETRA_HEADSETTOOLS_REBOOT_SECONDS (3 unless
// set); "status" then prints "Device status: Offline, retrying..." until it is back, and "app"
// after. Switches: the environment variables of simdevices::BeginToolRun with the prefix
// LUMETRA_HEADSETTOOLS; a failing run prints "Operation failed".

#include "simdevices/simdevice.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int k_nUsage = 2;
constexpr int k_nNoDevice = 3;
constexpr int k_nFailed = 1;
constexpr uint16_t k_usHeadsetProductId = 0x2000;
constexpr double k_dDefaultRebootSeconds = 3.0;

const std::map<std::string, std::string> k_componentCommands{
    {"app", "Display"},         {"fpga", "DisplayFPGA"},    {"audio", "Audio"},
    {"abridge", "AudioBridge"}, {"ibridge", "ImageBridge"}, {"camera", "Camera"},
};

std::optional<simdevices::SimDevice_t> FindHeadset() {
    if (const char* pchSerial = std::getenv("LUMETRA_HEADSETTOOLS_DEVICE"))
        return simdevices::LoadDevice(pchSerial);
    for (const simdevices::SimDevice_t& device : simdevices::ListDevices()) {
        if (device.usProductId == k_usHeadsetProductId)
            return device;
    }
    return std::nullopt;
}

double RebootSeconds() {
    const char* pchSeconds = std::getenv("LUMETRA_HEADSETTOOLS_REBOOT_SECONDS");
    return pchSeconds ? std::atof(pchSeconds) : k_dDefaultRebootSeconds;
}

int WriteFiles(simdevices::SimDevice_t headset, const std::string& sComponent,
               const std::vector<std::string>& files) {
    for (const std::string& sFile : files) {
        if (!std::filesystem::is_regular_file(sFile)) {
            fprintf(stderr, "Operation failed: %s not found\n", sFile.c_str());
            return k_nFailed;
        }
    }
    printf("Writing %s\n", sComponent.c_str());
    printf("....................\n");
    headset.firmware[sComponent] = files.front();
    return simdevices::SaveDevice(headset) ? 0 : k_nFailed;
}

} // namespace

int main(int nArgs, char** ppArgs) {
    const simdevices::ToolSwitches_t switches =
        simdevices::BeginToolRun("LUMETRA_HEADSETTOOLS", nArgs, ppArgs);
    const std::vector<std::string> args(ppArgs + 1, ppArgs + nArgs);
    if (args.empty()) {
        fprintf(stderr, "Usage: headsettools COMMAND [FILE...]\n");
        return k_nUsage;
    }
    std::optional<simdevices::SimDevice_t> headset = FindHeadset();
    if (!headset) {
        fprintf(stderr, "Operation failed: no headset found\n");
        return k_nNoDevice;
    }
    if (switches.bFail) {
        fprintf(stderr, "Operation failed\n");
        return k_nFailed;
    }
    const std::string& sCommand = args.front();
    if (sCommand == "status" && args.size() == 1) {
        printf(headset->IsOffline() ? "Device status: Offline, retrying...\n" : "app\n");
        return 0;
    }
    if (headset->IsOffline()) {
        fprintf(stderr, "Operation failed: the headset is offline\n");
        return k_nFailed;
    }
    if (sCommand == "version" && args.size() == 1) {
        printf("headsettools 2.4.1\n");
        return 0;
    }
    if (sCommand == "reboot" && args.size() == 1) {
        headset->dOfflineUntil = simdevices::NowSeconds() + RebootSeconds();
        printf("Rebooting\n");
        return simdevices::SaveDevice(*headset) ? 0 : k_nFailed;
    }
    if (sCommand == "camboot" && args.size() == 3)
        return WriteFiles(*headset, "CameraRecovery", {args[1], args[2]});
    if (const auto found = k_componentCommands.find(sCommand);
        found != k_componentCommands.end() && args.size() == 2) {
        return WriteFiles(*headset, found->second, {args[1]});
    }
    fprintf(stderr, "Usage: unknown command %s\n", sCommand.c_str());
    return k_nUsage;
}
