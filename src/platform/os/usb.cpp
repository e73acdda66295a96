/*
 * Lists the USB hubs and devices that the kernel shows in sysfs, one record for each folder entry
 * that is not an interface. The tree comes from the entry names alone, so a child's sParentAddress
 * equals its parent's sAddress. When the folder cannot be listed, the result is empty.
 */
#include "os/usb.h"

#include "os/files.h"
#include "os/system.h"

#include <cstdlib>

namespace os {
namespace {

constexpr uint16_t k_usHubClass = 9;

// Text without leading hex digits gives 0.
uint16_t ReadHex(const std::string& sPath) {
    return static_cast<uint16_t>(std::strtoul(ReadSystemAttribute(sPath).c_str(), nullptr, 16));
}

UsbDevice_t ReadDevice(const std::string& sAddress) {
    const std::string sFolder = "/sys/bus/usb/devices/" + sAddress;
    UsbDevice_t device{.sAddress = sAddress,
                       .bHub = ReadHex(sFolder + "/bDeviceClass") == k_usHubClass,
                       .usVendorId = ReadHex(sFolder + "/idVendor"),
                       .usProductId = ReadHex(sFolder + "/idProduct"),
                       .sManufacturer = ReadSystemAttribute(sFolder + "/manufacturer"),
                       .sProduct = ReadSystemAttribute(sFolder + "/product"),
                       .sSerial = ReadSystemAttribute(sFolder + "/serial")};
    // "1-4.2" is cut at the dot: parent "1-4", port 2. "1-4" is cut at the dash: parent "usb1",
    // port 4. "usb1" has neither, so it keeps an empty parent and port 0.
    if (const size_t unCut = sAddress.find_last_of("-."); unCut != std::string::npos) {
        device.sParentAddress = (sAddress[unCut] == '-' ? "usb" : "") + sAddress.substr(0, unCut);
        device.unPort = std::strtoul(sAddress.c_str() + unCut + 1, nullptr, 10);
    }
    return device;
}

} // namespace

std::vector<UsbDevice_t> ListUsbDevices() {
    std::vector<UsbDevice_t> devices;
    if (const auto names = ListFolder(GetSystemPath("/sys/bus/usb/devices"))) {
        for (const std::string& sName : *names) {
            // Interfaces are listed beside their devices, with names such as "1-4:1.0".
            const bool bInterface = sName.find(':') != std::string::npos;
            if (!bInterface)
                devices.push_back(ReadDevice(sName));
        }
    }
    return devices;
}

} // namespace os
