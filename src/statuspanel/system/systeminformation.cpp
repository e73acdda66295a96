#include "statuspanel/system/systeminformation.h"

#include "os/display/displayadapter.h"
#include "os/files.h"
#include "os/system.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <array>
#include <cpuid.h>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char k_szUnknown[] = "Unknown";

constexpr unsigned k_unHighestExtendedLeaf = 0x80000000;
constexpr std::array k_brandLeaves = {0x80000002u, 0x80000003u, 0x80000004u};

/// The 48 characters of the brand leaves; empty where the processor has none.
std::string ReadBrandLeaves() {
    unsigned unHighest = 0, unB = 0, unC = 0, unD = 0;
    if (!__get_cpuid(k_unHighestExtendedLeaf, &unHighest, &unB, &unC, &unD) ||
        unHighest < k_brandLeaves.back())
        return {};
    std::string sBrand;
    for (const unsigned unLeaf : k_brandLeaves) {
        std::array<unsigned, 4> registers{};
        __get_cpuid(unLeaf, &registers[0], &registers[1], &registers[2], &registers[3]);
        sBrand.append(reinterpret_cast<const char*>(registers.data()), sizeof(registers));
    }
    return sBrand.substr(0, sBrand.find('\0'));
}

/// "amdgpu 1002:73BF": the kernel's driver and the card's PCI id.
struct AdapterWords_t {
    std::string sDriver;
    std::string sPciId;
};

AdapterWords_t SplitAdapterDescription(const std::string& sDescription) {
    const size_t unBlank = sDescription.find(' ');
    if (unBlank == std::string::npos)
        return {sDescription, {}};
    return {sDescription.substr(0, unBlank), sDescription.substr(unBlank + 1)};
}

} // namespace

void GetCPUBrandString(std::span<char> buffer) {
    const std::string sBrand = ReadBrandLeaves();
    const size_t unStart = sBrand.find_first_not_of(' ');
    SafeStrCopy(buffer, unStart == std::string::npos ? std::string_view(k_szUnknown)
                                                     : std::string_view(sBrand).substr(unStart));
}

void GetPrimaryDisplayAdapterName(std::span<char> buffer) {
    const auto adapter = os::FindDisplayAdapter();
    SafeStrCopy(buffer,
                adapter && !adapter->sDescription.empty() ? adapter->sDescription : k_szUnknown);
}

int GetProcessorCount() {
    const long nCount = sysconf(_SC_NPROCESSORS_ONLN);
    return nCount > 0 ? static_cast<int>(nCount) : 1;
}

bool HasSystemBattery() {
    const std::string sClass = "/sys/class/power_supply/";
    const auto names = os::ListFolder(os::GetSystemPath(sClass));
    if (!names)
        return false;
    for (const std::string& sName : *names) {
        const std::string sSupply = sClass + sName;
        // A device's own battery, as in a mouse, says so by its scope.
        if (os::ReadSystemAttribute(sSupply + "/type") == "Battery" &&
            os::ReadSystemAttribute(sSupply + "/scope") != "Device" &&
            os::ReadSystemAttribute(sSupply + "/present") != "0")
            return true;
    }
    return false;
}

std::string RectToText(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
    return std::to_string(nRight - nLeft) + "x" + std::to_string(nBottom - nTop) + " @ (" +
           std::to_string(nLeft) + ", " + std::to_string(nTop) + ")";
}

void LogDisplays(const CDisplayInfo& displays) {
    for (int32_t nDisplay = 0; nDisplay < displays.GetDisplayCount(); ++nDisplay) {
        const DisplayRecord_t& display = *displays.GetDisplay(nDisplay);
        const AdapterWords_t adapter = SplitAdapterDescription(display.sAdapterDescription);
        LogInfo("Device: %d DirectDevice: %d Primary: %d\n", nDisplay, display.bHmd ? 1 : 0,
                display.bPrimary ? 1 : 0);
        LogInfo("MonitorRect: %s\n",
                RectToText(display.nLeft, display.nTop, display.nRight, display.nBottom).c_str());
        LogInfo("DeviceName  : %s\n", display.sName.c_str());
        LogInfo("DeviceString: %s\n", display.sAdapterDescription.c_str());
        LogInfo("DeviceID    : %s\n", adapter.sPciId.c_str());
        LogInfo("DeviceKey   : %s\n", adapter.sDriver.c_str());
    }
}
