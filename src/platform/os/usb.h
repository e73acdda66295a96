#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

/// The USB vendor id of this system's own devices.
inline constexpr uint16_t k_usOwnUsbVendorId = 0x2432;
/// The USB vendor id of the partner maker whose headsets and trackers the system also drives.
inline constexpr uint16_t k_usPartnerUsbVendorId = 0x0BB4;

/// A hub or device, as the kernel describes it.
struct UsbDevice_t {
    /// "usb1" is the root hub of bus 1, "1-4" is on its port 4, and "1-4.2" on that hub's port 2.
    std::string sAddress;
    std::string sParentAddress; ///< Empty for a root hub.
    uint32_t unPort = 0;
    bool bHub = false;
    uint16_t usVendorId = 0;
    uint16_t usProductId = 0;

    /// A root hub's name its controller: kernel and driver, kind, and place on the PCI bus.
    std::string sManufacturer;
    std::string sProduct;
    std::string sSerial;
};

/// Read below GetSystemPath("/sys"). Nothing is opened or woken.
std::vector<UsbDevice_t> ListUsbDevices();

} // namespace os
