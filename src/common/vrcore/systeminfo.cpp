/*
 * Describes the system from two sources: environment variables choose the Windows generation and
 * the container state, while the rest comes from the operating system layer.
 */
#include "vrcore/systeminfo.h"

#include "os/system.h"
#include "vrcore/environment.h"
#include "vrcore/strings.h"

#include <cstdio>

EWindowsVersion GetWindowsVersion() {
    const std::string sChosen = GetEnvironmentVariableAsString("LUMETRA_WINDOWS_VERSION");
    return sChosen.empty() ? WindowsVersion_11
                           : static_cast<EWindowsVersion>(StringToInt32(sChosen));
}

bool GetOSVersionInfo(OSVersionInfo_t& info) {
    // Replaces the whole struct, so that no numbers or name from an earlier call remain when the
    // release cannot be read.
    info = {.eVersionCode = GetWindowsVersion()};
    const std::string sRelease = os::GetKernelRelease();
    // One number is enough: "6.1-rc" sets 6 and 1 and leaves the build at 0.
    if (std::sscanf(sRelease.c_str(), "%u.%u.%u", &info.unMajor, &info.unMinor, &info.unBuild) < 1)
        return false;
    info.sName = "Linux " + sRelease;
    return true;
}

bool IsAppContainerProcess() {
    return GetEnvironmentVariableAsBool("LUMETRA_APP_CONTAINER", false);
}

bool IsWorkstationLocked() {
    return os::IsSessionLockedOrRemote();
}

bool IsUsbDevicePresent(uint16_t usVendorId, uint16_t usProductId) {
    return os::IsUsbDevicePresent(usVendorId, usProductId);
}
