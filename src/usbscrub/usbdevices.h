#pragma once

#include "os/usb.h"

#include <string>
#include <vector>

// The system's USB devices, as the kernel lists them below GetSystemPath("/sys"). Linux keeps no
// entries of unplugged devices, so only present ones are found and counted.

/// Ours: our vendor id with one of our product ids, or an outside maker's part of our headset.
bool IsSystemUsbDevice(const os::UsbDevice_t& device);

/// Prints each device it finds, or removes it by withdrawing its authorisation. The count found.
int ListOrRemoveUsbDevices(bool bRemove);

/// A kernel power setting of the system's devices, switched to the value that keeps them awake.
struct UsbPowerSetting_t {
    const char* pchLabel;
    const char* pchFile;  ///< Below the device's sysfs folder.
    const char* pchAwake; ///< The value that turns the power saving off.
};

/// 0, or -1 when some device's setting could not be written.
int DisableUsbDeviceSetting(const UsbPowerSetting_t& setting);
