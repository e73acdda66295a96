// The tracking system's update tool, as far as the firmware wizard runs it, on the simulated
// devices of simdevices:
//
//     farspire_sentrel_update [-x] -s SERIAL OPTION... FILE     writes FILE to the device
//     farspire_sentrel_update [-x] -V OPTION... FILE            the same to the device in its
//     bootloader farspire_sentrel_update -s SERIAL -bn|-bnt|-Rn|-Rnt       enters or leaves the
//     bootloader farspire_sentrel_update -a                                prints the bootloader's
//     attributes
//
// OPTION names the component: -Mw Sentrel, -fw/-fn/-fnt SentrelFPGA, -rn/-rnt Radio, -Mn/-Mnt VRC,
// -e Dongle, -U Sentrel, --target=peripheral PeripheralApplication, --target=application
// Application, --via-bootloader and -V (after -s) add nothing. "-x" keeps the device in its
// bootloader afterwards. The device's bootloader takes only an image whose header names the
// component and, for a controller or tracker, the kind of device (exit code 4 and the reason on
// standard error otherwise), and then runs the version that the header names. Anything else is
// refused with exit code 2. Switches: the environment
// variables of simdevices::BeginToolRun with the prefix LUMETRA_SENTREL_UPDATE.

#include "simdevices/simdevice.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int k_nUsage = 2;
constexpr int k_nNoDevice = 3;
constexpr int k_nFailed = 1;
constexpr int k_nRefused = 4;

const std::map<std::string, std::string> k_componentOptions{
    {"-Mw", "Sentrel"},
    {"-fw", "SentrelFPGA"},
    {"-fn", "SentrelFPGA"},
    {"-fnt", "SentrelFPGA"},
    {"-rn", "Radio"},
    {"-rnt", "Radio"},
    {"-Mn", "VRC"},
    {"-Mnt", "VRC"},
    {"-e", "Dongle"},
    {"-U", "Sentrel"},
    {"--target=peripheral", "PeripheralApplication"},
    {"--target=application", "Application"},
};

/// The word that names a component in its image's header.
const std::map<std::string, std::string> k_imageComponents{
    {"Sentrel", "sentrel"}, {"SentrelFPGA", "sentrelfpga"}, {"Radio", "radio"},
    {"VRC", "vrc"},         {"Dongle", "dongle"},           {"PeripheralApplication", "peripheral"},
};

/// The word that names a device in its images' headers, where the product id tells it.
const std::map<uint16_t, std::string> k_imageDeviceKinds{
    {0x2012, "controller"},
    {0x2022, "tracker"},
};

int Usage(const char* pchWhy) {
    fprintf(stderr, "farspire_sentrel_update: %s\n", pchWhy);
    return k_nUsage;
}

void ShowProgress() {
    for (int i = 0; i < 5; ++i) {
        printf(".");
        fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    printf("\n");
}

std::optional<simdevices::SimDevice_t> FindBootloaderDevice() {
    std::optional<simdevices::SimDevice_t> found;
    for (const simdevices::SimDevice_t& device : simdevices::ListDevices()) {
        if (device.bInBootloader && !device.IsOffline()) {
            if (found)
                return std::nullopt; // which one is meant is not clear
            found = device;
        }
    }
    return found;
}

int PrintAttributes() {
    const std::optional<simdevices::SimDevice_t> device = FindBootloaderDevice();
    if (!device) {
        fprintf(stderr, "No single device in bootloader mode\n");
        return k_nNoDevice;
    }
    printf("Bootloader attributes of %s\n", device->sSerial.c_str());
    printf("  Hardware revision: %X\n", device->unHardwareId);
    printf("  Bootloader version: 3\n");
    return 0;
}

/// The options before the file, each naming at most one component.
std::optional<std::string> ComponentOf(const std::vector<std::string>& options) {
    std::string sComponent;
    for (const std::string& sOption : options) {
        if (sOption == "--via-bootloader" || sOption == "-V")
            continue;
        const auto found = k_componentOptions.find(sOption);
        if (found == k_componentOptions.end() || !sComponent.empty())
            return std::nullopt;
        sComponent = found->second;
    }
    if (sComponent.empty())
        return std::nullopt;
    return sComponent;
}

/// What the device's bootloader says of an image before it takes any of it: the reason it refuses
/// the image, or nothing. An image is for one component of one kind of device.
std::optional<std::string>
RefusalOf(const simdevices::SimDevice_t& device, const std::string& sComponent,
          const std::string& sFile,
          const std::optional<simdevices::FirmwareImageHeader_t>& header) {
    if (!header)
        return sFile + " is no firmware image";
    const auto component = k_imageComponents.find(sComponent);
    if (component != k_imageComponents.end() && header->sComponent != component->second) {
        return sFile + " holds " + header->sComponent + " firmware, not " + component->second +
               " firmware";
    }
    const auto kind = k_imageDeviceKinds.find(device.usProductId);
    if (kind != k_imageDeviceKinds.end() && header->sDeviceKind != kind->second)
        return sFile + " is for a " + header->sDeviceKind + ", not for a " + kind->second;
    return std::nullopt;
}

int WriteFirmware(simdevices::SimDevice_t device, const std::vector<std::string>& options,
                  const std::string& sFile, bool bStayInBootloader, bool bFail) {
    const std::optional<std::string> sComponent = ComponentOf(options);
    if (!sComponent)
        return Usage("unknown or missing component option");
    if (!std::filesystem::is_regular_file(sFile)) {
        fprintf(stderr, "Firmware file %s not found\n", sFile.c_str());
        return k_nFailed;
    }
    printf("Updating %s of %s with %s\n", sComponent->c_str(), device.sSerial.c_str(),
           sFile.c_str());
    fflush(stdout);
    const std::optional<simdevices::FirmwareImageHeader_t> header =
        simdevices::ReadFirmwareImageHeader(sFile);
    if (const std::optional<std::string> sRefusal = RefusalOf(device, *sComponent, sFile, header)) {
        fprintf(stderr, "Refused by the bootloader: %s\n", sRefusal->c_str());
        return k_nRefused;
    }
    ShowProgress();
    if (bFail) {
        fprintf(stderr, "Update failed\n");
        return k_nFailed;
    }
    device.firmware[*sComponent] = sFile;
    device.versions[*sComponent] = header->ulVersion;
    device.bInBootloader = bStayInBootloader;
    if (!simdevices::SaveDevice(device))
        return k_nFailed;
    printf("Update complete\n");
    return 0;
}

} // namespace

int main(int nArgs, char** ppArgs) {
    const simdevices::ToolSwitches_t switches =
        simdevices::BeginToolRun("LUMETRA_SENTREL_UPDATE", nArgs, ppArgs);
    std::vector<std::string> args(ppArgs + 1, ppArgs + nArgs);
    bool bStayInBootloader = false;
    if (!args.empty() && args.front() == "-x") {
        bStayInBootloader = true;
        args.erase(args.begin());
    }
    if (args == std::vector<std::string>{"-a"})
        return switches.bFail ? k_nFailed : PrintAttributes();
    if (args.size() >= 2 && args[0] == "-s") {
        std::optional<simdevices::SimDevice_t> device = simdevices::LoadDevice(args[1]);
        if (!device || device->IsOffline()) {
            fprintf(stderr, "No device with serial %s\n", args[1].c_str());
            return k_nNoDevice;
        }
        if (args.size() == 3 &&
            (args[2] == "-bn" || args[2] == "-bnt" || args[2] == "-Rn" || args[2] == "-Rnt")) {
            if (switches.bFail)
                return k_nFailed;
            device->bInBootloader = args[2].starts_with("-b");
            printf("%s bootloader mode\n", device->bInBootloader ? "Entered" : "Left");
            return simdevices::SaveDevice(*device) ? 0 : k_nFailed;
        }
        if (args.size() < 4)
            return Usage("-s needs a serial, options and a file");
        return WriteFirmware(*device, {args.begin() + 2, args.end() - 1}, args.back(),
                             bStayInBootloader, switches.bFail);
    }
    if (args.size() >= 3 && args[0] == "-V") {
        // The device comes back in its bootloader after a moment.
        printf("Device status: Offline, retrying...\n");
        fflush(stdout);
        const std::optional<simdevices::SimDevice_t> device = FindBootloaderDevice();
        if (!device) {
            fprintf(stderr, "No single device in bootloader mode\n");
            return k_nNoDevice;
        }
        return WriteFirmware(*device, {args.begin() + 1, args.end() - 1}, args.back(),
                             bStayInBootloader, switches.bFail);
    }
    return Usage("unknown command line");
}
