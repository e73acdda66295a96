#include "simdevices/simdevice.h"

#include "os/clock.h"
#include "os/system.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace simdevices {
namespace {

namespace fs = std::filesystem;

fs::path DeviceFolder() {
    return os::GetSystemPath("/run/lumetra-sim/devices");
}

std::string GetVariable(const std::string& sName) {
    const char* pchValue = std::getenv(sName.c_str());
    return pchValue ? pchValue : "";
}

} // namespace

double NowSeconds() {
    return static_cast<double>(os::GetTicks()) / os::k_nTicksPerSecond;
}

bool SimDevice_t::IsOffline() const {
    return dOfflineUntil != 0 && NowSeconds() < dOfflineUntil;
}

std::optional<FirmwareImageHeader_t> ParseFirmwareImageHeader(std::string_view svImage) {
    std::istringstream words(std::string(svImage.substr(0, svImage.find('\n'))));
    std::string sMagic, sName, sVersion, sRest;
    words >> sMagic >> sName >> sVersion >> sRest;
    const size_t unSeparator = sName.rfind('_');
    char* pchEnd = nullptr;
    const uint64_t ulVersion = std::strtoull(sVersion.c_str(), &pchEnd, 10);
    if (sMagic != "LUMETRA-FIRMWARE" || sName.empty() || !sRest.empty() || sVersion.empty() ||
        *pchEnd != 0 || ulVersion == 0) {
        return std::nullopt;
    }
    // "dongle_1200.bin" names its device alone: the component is the device.
    return FirmwareImageHeader_t{
        .sDeviceKind = sName.substr(0, unSeparator),
        .sComponent = unSeparator == std::string::npos ? sName : sName.substr(unSeparator + 1),
        .ulVersion = ulVersion};
}

std::optional<std::string> ImageComponentWord(const std::string& sComponent) {
    static const std::map<std::string, std::string> s_words{
        {"Sentrel", "sentrel"}, {"SentrelFPGA", "sentrelfpga"},
        {"Radio", "radio"},     {"VRC", "vrc"},
        {"Dongle", "dongle"},   {"PeripheralApplication", "peripheral"},
    };
    const auto found = s_words.find(sComponent);
    return found != s_words.end() ? std::optional(found->second) : std::nullopt;
}

std::optional<std::string> ImageRefusal(uint16_t usProductId, const std::string& sComponent,
                                        const std::optional<FirmwareImageHeader_t>& header) {
    // The word that names a device in its images' headers, where the product id tells it.
    static const std::map<uint16_t, std::string> s_deviceKinds{
        {0x2012, "controller"},
        {0x2022, "tracker"},
    };
    if (!header)
        return "the image has no firmware header";
    const std::optional<std::string> sWord = ImageComponentWord(sComponent);
    if (sWord && header->sComponent != *sWord)
        return "the image holds " + header->sComponent + " firmware, not " + *sWord + " firmware";
    const auto kind = s_deviceKinds.find(usProductId);
    if (kind != s_deviceKinds.end() && header->sDeviceKind != kind->second)
        return "the image is for a " + header->sDeviceKind + ", not for a " + kind->second;
    return std::nullopt;
}

std::optional<SimDevice_t> LoadDevice(const std::string& sSerial) {
    std::ifstream file(DeviceFolder() / sSerial);
    if (!file)
        return std::nullopt;
    SimDevice_t device{.sSerial = sSerial};
    for (std::string sLine; std::getline(file, sLine);) {
        std::istringstream words(sLine);
        std::string sKey, sValue;
        words >> sKey;
        std::getline(words >> std::ws, sValue);
        if (sKey == "product")
            device.usProductId = static_cast<uint16_t>(std::stoul(sValue, nullptr, 16));
        else if (sKey == "hardware_id")
            device.unHardwareId = static_cast<uint32_t>(std::stoul(sValue, nullptr, 16));
        else if (sKey == "bootloader")
            device.bInBootloader = sValue == "1";
        else if (sKey == "offline_until")
            device.dOfflineUntil = std::stod(sValue);
        else if (sKey.starts_with("firmware."))
            device.firmware[sKey.substr(9)] = sValue;
        else if (sKey.starts_with("version."))
            device.versions[sKey.substr(8)] = std::strtoull(sValue.c_str(), nullptr, 10);
    }
    return device;
}

bool SaveDevice(const SimDevice_t& device) {
    std::error_code error;
    fs::create_directories(DeviceFolder(), error);
    const fs::path file = DeviceFolder() / device.sSerial;
    const fs::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary);
        char rchLine[64];
        snprintf(rchLine, sizeof(rchLine), "product %04x\nhardware_id %08x\n", device.usProductId,
                 device.unHardwareId);
        out << rchLine << "bootloader " << (device.bInBootloader ? 1 : 0) << "\n";
        out << "offline_until " << std::to_string(device.dOfflineUntil) << "\n";
        for (const auto& [sComponent, sFile] : device.firmware)
            out << "firmware." << sComponent << " " << sFile << "\n";
        for (const auto& [sComponent, ulVersion] : device.versions)
            out << "version." << sComponent << " " << ulVersion << "\n";
        if (!out)
            return false;
    }
    // Readers in other processes see the whole old state or the whole new one.
    fs::rename(temporary, file, error);
    return !error;
}

std::vector<SimDevice_t> ListDevices() {
    std::vector<SimDevice_t> devices;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(DeviceFolder(), error)) {
        const std::string sName = entry.path().filename();
        if (sName.ends_with(".new"))
            continue;
        if (std::optional<SimDevice_t> device = LoadDevice(sName))
            devices.push_back(*std::move(device));
    }
    return devices;
}

ToolSwitches_t BeginToolRun(const char* pchPrefix, int nArgs, char** ppArgs) {
    const std::string sPrefix = pchPrefix;
    const std::string sLog = GetVariable(sPrefix + "_LOG");
    int nEarlierRuns = 0;
    if (!sLog.empty()) {
        std::ifstream earlier(sLog);
        for (std::string sLine; std::getline(earlier, sLine);)
            ++nEarlierRuns;
        std::string sLine;
        for (int i = 1; i < nArgs; ++i)
            sLine += (i > 1 ? " " : "") + std::string(ppArgs[i]);
        std::ofstream(sLog, std::ios::app) << sLine << "\n";
    }
    if (!GetVariable(sPrefix + "_CRASH").empty())
        std::abort();
    if (!GetVariable(sPrefix + "_HANG").empty()) {
        for (;;)
            pause();
    }
    const std::string sFail = GetVariable(sPrefix + "_FAIL");
    return {.bFail = !sFail.empty() && nEarlierRuns < std::stoi(sFail)};
}

} // namespace simdevices
