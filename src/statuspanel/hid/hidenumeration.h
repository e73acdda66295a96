#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One HID interface as the kernel lists it below GetSystemPath("/sys")/class/hidraw.
struct HidDeviceEntry_t {
    uint16_t usVendorId = 0;
    uint16_t usProductId = 0;
    std::string sSerial;      ///< UTF-8, as the device reports it.
    std::string sProductName; ///< UTF-8.
    std::string sPath;        ///< "/dev/hidraw3"; empty when the node has no name.
    int nInterfaceNumber = -1;
};

/// The HID interfaces of the vendor, of any product when the product id is 0, in node order.
std::vector<HidDeviceEntry_t> EnumerateHidDevices(uint16_t usVendorId, uint16_t usProductId);

/// Entries whose interface is not known count as interface 0.
void NormalizeHidInterfaceNumbers(std::vector<HidDeviceEntry_t>& entries);

/// Trailing blanks removed.
std::string TrimTrailingSpaces(std::string sText);

/// A HID path: one under "/dev/hidraw".
bool IsHidDevicePath(const std::string& sText);
