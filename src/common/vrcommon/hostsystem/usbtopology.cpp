/*
 * Turns the flat list of USB devices into a tree by matching each device's parent address with the
 * address of another. Devices without a parent are taken as root hubs, and those with equal
 * serials are gathered under one host controller node. That node copies its texts from the first
 * such root hub, and UsbTopology_GetControllerDriver later takes the manufacturer text apart.
 */
#include "vrcommon/hostsystem/usbtopology.h"

#include "os/usb.h"

#include <algorithm>
#include <span>

namespace {

// Calls itself for each child and scans the whole list every time. It ends at devices that no
// other names as parent, so the parent links must not form a loop.
UsbNode_t BuildSubtree(const os::UsbDevice_t& device, std::span<const os::UsbDevice_t> all) {
    UsbNode_t node{.eType = device.bHub ? EUsbNodeType::Hub : EUsbNodeType::Device,
                   .sName = device.sProduct,
                   .sManufacturer = device.sManufacturer,
                   .sSerial = device.sSerial,
                   .unPort = device.unPort,
                   .unVendorId = device.usVendorId,
                   .unProductId = device.usProductId};
    for (const os::UsbDevice_t& other : all) {
        if (other.sParentAddress == device.sAddress)
            node.children.push_back(BuildSubtree(other, all));
    }
    std::ranges::sort(node.children, {}, &UsbNode_t::unPort);
    return node;
}

/// A USB 3 controller has two root hubs, which carry the same serial number.
UsbNode_t& FindOrAddController(UsbNode_t& root, const UsbNode_t& rootHub) {
    // The returned reference points into root.children and holds only until another controller is
    // added there.
    const auto found = std::ranges::find(root.children, rootHub.sSerial, &UsbNode_t::sSerial);
    if (found != root.children.end())
        return *found;
    return root.children.emplace_back(UsbNode_t{.eType = EUsbNodeType::HostController,
                                                .sName = rootHub.sName,
                                                .sManufacturer = rootHub.sManufacturer,
                                                .sSerial = rootHub.sSerial});
}

} // namespace

UsbNode_t UsbTopology_Enumerate() {
    const std::vector<os::UsbDevice_t> devices = os::ListUsbDevices();
    UsbNode_t root;
    for (const os::UsbDevice_t& device : devices) {
        if (!device.sParentAddress.empty())
            continue;
        UsbNode_t rootHub = BuildSubtree(device, devices);
        // BuildSubtree knows only hubs and devices, so the type is corrected here.
        rootHub.eType = EUsbNodeType::RootHub;
        UsbNode_t& controller = FindOrAddController(root, rootHub);
        controller.children.push_back(std::move(rootHub));
    }
    return root;
}

UsbHostControllerDriver_t UsbTopology_GetControllerDriver(const UsbNode_t& controller) {
    const std::string& sMaker = controller.sManufacturer;
    const size_t unKernelEnd = sMaker.find(' ');
    // Without the check, npos + 1 would wrap to 0 and the search would start over at the
    // beginning.
    const size_t unReleaseEnd =
        unKernelEnd == std::string::npos ? std::string::npos : sMaker.find(' ', unKernelEnd + 1);
    // All three parts must have text, otherwise the whole string is kept as the driver. "Linux
    // 6.1.0 xhci_hcd" has its spaces at 5 and 11, which gives the provider "Linux", the version
    // "6.1.0" and the driver from position 12 on.
    if (unKernelEnd == 0 || unReleaseEnd == std::string::npos || unReleaseEnd == unKernelEnd + 1 ||
        unReleaseEnd + 1 == sMaker.size())
        return {.sDriver = sMaker};
    return {.sDriver = sMaker.substr(unReleaseEnd + 1),
            .sProvider = sMaker.substr(0, unKernelEnd),
            .sVersion = sMaker.substr(unKernelEnd + 1, unReleaseEnd - unKernelEnd - 1)};
}
