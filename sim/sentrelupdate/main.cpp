// The tracking system's update tool, as far as the firmware wizard runs it, on the simulated
// devices of simdevices:
//
//   farspire_sentrel_update [-x] -s SERIAL OPTION... FILE    writes FILE to the device
//   farspire_sentrel_update [-x] -V OPTION... FILE           the same, to the device in its loader
//   farspire_sentrel_update -s SERIAL -bn|-bnt|-Rn|-Rnt      enters or leaves the bootloader
//   farspire_sentrel_update -a                               prints the bootloader's attributes
//
// OPTION names the component: -Mw Sentrel, -fw/-fn/-fnt SentrelFPGA, -rn/-rnt Radio, -Mn/-Mnt VRC,
// -e Dongle, -U Sentrel, --target=peripheral PeripheralApplication, --target=application
// Application, --via-bootloader and -V (after -s) add nothing. "-x" keeps the device in its
// bootloader afterwards. A controller (product 0x2012) restarts into its bootloader and takes the
// image over its cable in the commands of simdevices/cableprotocol.h, which its HID stand-in
// checks; other devices take it as it stands. Either takes only an image whose header names the
// component and, for a controller or tracker, the kind of device (exit code 4 and the reason on
// standard error otherwise), and then runs the version that the header names. Anything else is
// refused with exit code 2. Switches: the environment variables of simdevices::BeginToolRun with
// the prefix LUMETRA_SENTREL_UPDATE.

#include "os/clock.h"
#include "os/usb.h"
#include "simdevices/cableprotocol.h"
#include "simdevices/simdevice.h"
#include "statuspanel/hid/hiddevice.h"
#include "statuspanel/hid/hidenumeration.h"
#include "vrcore/encoding.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
constexpr uint16_t k_usControllerProductId = 0x2012;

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

std::string ReadWholeFile(const std::string& sFile) {
    std::ifstream file(sFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void AppendU32(std::vector<uint8_t>& report, uint32_t unValue) {
    for (int i = 0; i < 4; ++i)
        report.push_back(static_cast<uint8_t>(unValue >> (8 * i)));
}

/// The controller in its bootloader on its cable: the HID device of the loader's product id with
/// its serial, once it is listed again after the restart into its bootloader.
bool OpenBootloader(tovask::CHidDevice& device, const std::string& sSerial) {
    const os::CDeadline deadline = std::chrono::seconds(5);
    do {
        for (const HidDeviceEntry_t& entry :
             EnumerateHidDevices(os::k_usOwnUsbVendorId, simdevices::k_usBootloaderProductId)) {
            if (entry.sSerial != sSerial)
                continue;
            device.SetDevice(os::k_usOwnUsbVendorId, simdevices::k_usBootloaderProductId, sSerial,
                             0);
            if (device.Open(true))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (!deadline.HasPassed());
    return false;
}

/// Sends one command; the bootloader's reason when it did not take it.
std::optional<std::string> SendCommand(tovask::CHidDevice& device,
                                       const std::vector<uint8_t>& command) {
    constexpr int k_nTries = 1;
    if (device.SendFeatureReport(simdevices::k_unTransferReportId, command.data(), command.size(),
                                 k_nTries) == 0) {
        return std::nullopt;
    }
    std::array<uint8_t, 65> answer{};
    const int nRead = device.GetFeatureReport(simdevices::k_unTransferReportId, answer.data(),
                                              answer.size(), k_nTries);
    // The count includes the report id, which the buffer leaves out: the last command and its
    // status come first, then the reason.
    if (nRead < 3 || answer[1] == 0)
        return "the bootloader did not answer";
    return std::string(reinterpret_cast<const char*>(answer.data()) + 2, size_t(nRead) - 3);
}

/// The image over the cable, in order, each part with its checksum: the reason when the
/// bootloader refused a part or the whole.
std::optional<std::string> TransferOverCable(tovask::CHidDevice& device,
                                             const std::string& sComponent,
                                             const std::string& sImage) {
    std::vector<uint8_t> begin{simdevices::k_unBeginCommand};
    AppendU32(begin, static_cast<uint32_t>(sImage.size()));
    AppendU32(begin, ComputeCRC32(0, sImage.data(), sImage.size()));
    begin.push_back(static_cast<uint8_t>(sComponent.size()));
    begin.insert(begin.end(), sComponent.begin(), sComponent.end());
    if (std::optional<std::string> sRefusal = SendCommand(device, begin))
        return sRefusal;
    for (size_t unOffset = 0; unOffset < sImage.size(); unOffset += simdevices::k_unMostDataBytes) {
        const size_t unCount = std::min(simdevices::k_unMostDataBytes, sImage.size() - unOffset);
        std::vector<uint8_t> data{simdevices::k_unDataCommand};
        AppendU32(data, static_cast<uint32_t>(unOffset));
        data.push_back(static_cast<uint8_t>(unCount));
        data.insert(data.end(), sImage.begin() + static_cast<ptrdiff_t>(unOffset),
                    sImage.begin() + static_cast<ptrdiff_t>(unOffset + unCount));
        data.push_back(simdevices::TransferChecksum(data));
        if (std::optional<std::string> sRefusal = SendCommand(device, data))
            return sRefusal;
    }
    return SendCommand(device, {simdevices::k_unEndCommand});
}

/// A controller takes its image from its bootloader, over its cable; other devices are written
/// as they stand. The reason when the device refused the image.
std::optional<std::string> WriteImage(simdevices::SimDevice_t& device,
                                      const std::string& sComponent, const std::string& sImage) {
    if (device.usProductId != k_usControllerProductId) {
        const auto header = simdevices::ParseFirmwareImageHeader(sImage);
        if (std::optional<std::string> sRefusal =
                simdevices::ImageRefusal(device.usProductId, sComponent, header))
            return sRefusal;
        device.versions[sComponent] = header->ulVersion;
        return std::nullopt;
    }
    const bool bWasInBootloader = device.bInBootloader;
    device.bInBootloader = true;
    if (!simdevices::SaveDevice(device))
        return "the controller did not restart into its bootloader";
    tovask::CHidDevice bootloader;
    std::optional<std::string> sRefusal =
        OpenBootloader(bootloader, device.sSerial)
            ? TransferOverCable(bootloader, sComponent, sImage)
            : std::optional<std::string>("the controller's bootloader is not on the cable");
    // The bootloader keeps the version that it took in the device's state.
    if (std::optional<simdevices::SimDevice_t> now = simdevices::LoadDevice(device.sSerial))
        device = *std::move(now);
    if (sRefusal) {
        device.bInBootloader = bWasInBootloader;
        static_cast<void>(simdevices::SaveDevice(device));
    }
    return sRefusal;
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
    ShowProgress();
    if (bFail) {
        fprintf(stderr, "Update failed\n");
        return k_nFailed;
    }
    if (const std::optional<std::string> sRefusal =
            WriteImage(device, *sComponent, ReadWholeFile(sFile))) {
        fprintf(stderr, "Refused by the bootloader: %s\n", sRefusal->c_str());
        return k_nRefused;
    }
    device.firmware[*sComponent] = sFile;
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
