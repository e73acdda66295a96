// The dongle's DFU tool, as far as the firmware wizard runs it:
//
//     nrfutil -v -v -v dfu usb_serial -cd 1 -pkg PACKAGE -p DONGLE
//
// writes PACKAGE to the simulated dongle whose serial is DONGLE. Any other command line is
// refused with exit code 2. Switches: the environment variables of simdevices::BeginToolRun with
// the prefix LUMETRA_NRFUTIL.

#include "simdevices/simdevice.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int nArgs, char** ppArgs) {
    const simdevices::ToolSwitches_t switches =
        simdevices::BeginToolRun("LUMETRA_NRFUTIL", nArgs, ppArgs);
    const std::vector<std::string> args(ppArgs + 1, ppArgs + nArgs);
    const std::vector<std::string> front{"-v", "-v", "-v", "dfu", "usb_serial", "-cd", "1", "-pkg"};
    if (args.size() != front.size() + 3 || !std::equal(front.begin(), front.end(), args.begin()) ||
        args[front.size() + 1] != "-p") {
        fprintf(stderr, "Usage: nrfutil -v -v -v dfu usb_serial -cd 1 -pkg PACKAGE -p PORT\n");
        return 2;
    }
    const std::string& sPackage = args[front.size()];
    std::optional<simdevices::SimDevice_t> dongle = simdevices::LoadDevice(args.back());
    if (!dongle || dongle->IsOffline()) {
        fprintf(stderr, "Error: no device on %s\n", args.back().c_str());
        return 3;
    }
    if (!std::filesystem::is_regular_file(sPackage)) {
        fprintf(stderr, "Error: package %s not found\n", sPackage.c_str());
        return 1;
    }
    printf("Upgrading target on %s with DFU package %s\n", args.back().c_str(), sPackage.c_str());
    if (switches.bFail) {
        fprintf(stderr, "Error: DFU failed\n");
        return 1;
    }
    dongle->firmware["DongleV2"] = sPackage;
    printf("Device programmed.\n");
    return simdevices::SaveDevice(*dongle) ? 0 : 1;
}
