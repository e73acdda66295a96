/*
 * Searches the present USB devices by vendor and product id, and switches matching ones off and on
 * through the kernel's authorized file. The presence check and the restart share one search and
 * differ in their callback: the first stops at the first match, the second declines each match so
 * that it sees them all.
 */
#include "tethra/driver_tethra/session/trlusbdevices.h"

#include "tethra/driver_tethra/session/trldriverlog.h"

#include "os/clock.h"
#include "os/files.h"
#include "os/system.h"
#include "os/usb.h"
#include "vrcore/strings.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

std::string InstanceId(const os::UsbDevice_t& device) {
    char chIds[64];
    std::snprintf(chIds, sizeof(chIds), "USB\\VID_%04X&PID_%04X\\", device.usVendorId,
                  device.usProductId);
    return StringToUpper(chIds + device.sAddress);
}

/// The kernel's switch that takes a device off the bus ("0") and back ("1").
bool SetAuthorized(const std::string& sAddress, bool bAuthorized) {
    std::ofstream file(os::GetSystemPath("/sys/bus/usb/devices/" + sAddress + "/authorized"));
    file << (bAuthorized ? "1\n" : "0\n");
    return static_cast<bool>(file);
}

} // namespace

int32_t FindUsbDeviceByVidPid(uint16_t usVendorId, uint16_t usProductId,
                              const TRLUsbDeviceCallback& callback) {
    char chVendor[16];
    char chProduct[16];
    // Uses the same zero padding and upper case as InstanceId, so a plain substring search
    // matches: id 0x5A is "005A" in both.
    std::snprintf(chVendor, sizeof(chVendor), "VID_%04X", usVendorId);
    std::snprintf(chProduct, sizeof(chProduct), "PID_%04X", usProductId);
    for (const os::UsbDevice_t& device : os::ListUsbDevices()) {
        const std::string sInstanceId = InstanceId(device);
        if (sInstanceId.find(chVendor) == std::string::npos ||
            sInstanceId.find(chProduct) == std::string::npos)
            continue;
        if (callback({.sInstanceId = sInstanceId, .sAddress = device.sAddress}))
            return 1;
    }
    return 0;
}

bool IsUsbDevicePresent(uint16_t usVendorId, uint16_t usProductId) {
    return FindUsbDeviceByVidPid(usVendorId, usProductId,
                                 [](const TRLUsbDeviceInfo_t&) { return true; }) == 1;
}

int32_t RestartUsbDevice(uint16_t usVendorId, uint16_t usProductId) {
    // Only a folder that cannot be listed gives 0. With no matching device the result is still 1,
    // without the pause.
    if (!os::ListFolder(os::GetSystemPath("/sys/bus/usb/devices")))
        return 0;
    std::vector<std::string> addresses;
    FindUsbDeviceByVidPid(usVendorId, usProductId, [&](const TRLUsbDeviceInfo_t& device) {
        addresses.push_back(device.sAddress);
        return false;
    });
    for (const std::string& sAddress : addresses) {
        if (!SetAuthorized(sAddress, false))
            TRLLogMessage(false, "Could not take USB device %s off the bus\n", sAddress.c_str());
    }
    // One pause serves all the devices, since the last is switched off before the first is
    // switched on again.
    if (!addresses.empty())
        os::SleepFor(std::chrono::milliseconds(1000));
    // Runs for each address, even one whose switching off failed, so that none is left off the bus
    // for that reason.
    for (const std::string& sAddress : addresses)
        SetAuthorized(sAddress, true);
    return 1;
}
