#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class EUsbNodeType : int32_t {
    Root = 0,
    HostController = 1,
    RootHub = 2,
    Hub = 3,
    Device = 4,
};

struct UsbNode_t {
    EUsbNodeType eType = EUsbNodeType::Root;
    std::string sName;         ///< The product's; any of the three texts may be empty.
    std::string sManufacturer; ///< For a host controller, the kernel and its driver.
    std::string sSerial;       ///< For a host controller, its place on the PCI bus.
    uint32_t unPort = 0;       ///< On the hub above, from 1.
    uint16_t unVendorId = 0;
    uint16_t unProductId = 0;
    std::vector<UsbNode_t> children; ///< In the order of their ports.
};

/// What is plugged in now: host controllers, their root hubs, and the hubs and devices on those.
UsbNode_t UsbTopology_Enumerate();

/// The driver of a host controller. Its root hubs name their maker "<kernel> <release> <driver>":
/// the kernel provides the driver, which has the kernel's release for its version and no date.
struct UsbHostControllerDriver_t {
    std::string sDriver;
    std::string sProvider; ///< Empty where the maker's text has another form.
    std::string sVersion;
};
UsbHostControllerDriver_t UsbTopology_GetControllerDriver(const UsbNode_t& controller);
