/*
 * Finds the headset's USB devices in the kernel's list and prints them, withdraws their
 * authorisation or switches off their power saving, all through small files in sysfs. Listing and
 * removing share one loop, which picks devices with IsSystemUsbDevice. The power settings go by
 * IsPowerManagedDevice, a different choice. No state is kept: each call reads the list of devices
 * anew.
 */
#include "usbscrub/usbdevices.h"

#include "os/files.h"
#include "os/system.h"
#include "vrcore/files.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

struct UsbId_t {
    uint16_t usVendorId;
    uint16_t usProductId;
};

constexpr std::array<uint16_t, 11> k_ownProductIds = {
    0x2000, 0x2012, 0x2050, 0x2100, 0x2101, 0x2102, 0x2300, 0x2301, 0x2432, 0x2500, 0x2613};

/// Parts of the headset that other makers build; both ids must match.
constexpr UsbId_t k_outsideDevices[] = {{0x114D, 0x8328}, {0x0BB4, 0x2C87}};

/// The devices whose power saving is switched off: ours whose product id begins with 2, and the
/// headset's audio part.
bool IsPowerManagedDevice(const os::UsbDevice_t& device) {
    // The shift leaves the top hex digit: 0x2613 gives 2, 0x1FFF gives 1. That takes in ids from
    // 0x2000 to 0x2FFF, more than k_ownProductIds names.
    return (device.usVendorId == os::k_usOwnUsbVendorId && (device.usProductId >> 12) == 2) ||
           (device.usVendorId == 0x0BB4 && device.usProductId == 0x2C87);
}

std::string DevicePath(const os::UsbDevice_t& device, const char* pchFile) {
    return os::GetSystemPath("/sys/bus/usb/devices/" + device.sAddress + "/" + pchFile);
}

std::string DescribeDevice(const os::UsbDevice_t& device) {
    return FormatString("USB\\VID_%04X&PID_%04X\\%s", device.usVendorId, device.usProductId,
                        device.sSerial.empty() ? device.sAddress.c_str() : device.sSerial.c_str());
}

int CountSystemDevices(bool bRemove) {
    int nFound = 0;
    for (const os::UsbDevice_t& device : os::ListUsbDevices()) {
        if (!IsSystemUsbDevice(device))
            continue;
        ++nFound;
        // Writing 0 makes the kernel stop using the device. The outcome of the write is dropped,
        // so the count is of devices found, not of devices removed.
        if (bRemove)
            static_cast<void>(os::WriteFile(DevicePath(device, "authorized"), "0"));
        else
            printf("Found device entry: %s\n", DescribeDevice(device).c_str());
    }
    printf("Found %d devices.\n", nFound);
    return nFound;
}

} // namespace

bool IsSystemUsbDevice(const os::UsbDevice_t& device) {
    if (device.usVendorId == os::k_usOwnUsbVendorId &&
        std::ranges::find(k_ownProductIds, device.usProductId) != k_ownProductIds.end())
        return true;
    return std::ranges::any_of(k_outsideDevices, [&](const UsbId_t& id) {
        return device.usVendorId == id.usVendorId && device.usProductId == id.usProductId;
    });
}

int ListOrRemoveUsbDevices(bool bRemove) {
    printf(bRemove ? "Removing Lumetra USB Devices:\n" : "Lumetra USB Devices:\n");
    // Checked first so that -1, no device list at all, differs from 0, a list without our devices.
    if (!os::ListFolder(os::GetSystemPath("/sys/bus/usb/devices")))
        return -1;
    return CountSystemDevices(bRemove);
}

int DisableUsbDeviceSetting(const UsbPowerSetting_t& setting) {
    int nEndpoints = 0, nAlreadyOff = 0, nSwitched = 0, nFailed = 0;
    for (const os::UsbDevice_t& device : os::ListUsbDevices()) {
        if (!IsPowerManagedDevice(device))
            continue;
        const std::string sPath = DevicePath(device, setting.pchFile);
        const auto current = ReadFileLimited(sPath, k_ulMaxSmallFileBytes);
        if (!current)
            continue; // The kernel offers no such setting for this device.
        ++nEndpoints;
        // A sysfs value ends in a line break, so "on" is read with one after it and must be
        // trimmed before it can match.
        if (TrimString(*current) == setting.pchAwake)
            ++nAlreadyOff;
        else if (os::WriteFile(sPath, setting.pchAwake))
            ++nSwitched;
        else
            ++nFailed;
    }
    printf("Found %d Lumetra endpoints, %d already have %s disabled.", nEndpoints, nAlreadyOff,
           setting.pchLabel);
    if (nSwitched > 0)
        printf("  Disabled %d.", nSwitched);
    if (nFailed > 0)
        printf("  Could not disable %d!", nFailed);
    printf("\n");
    // Devices that lack the setting were skipped and do not count as failures.
    return nFailed > 0 ? -1 : 0;
}
