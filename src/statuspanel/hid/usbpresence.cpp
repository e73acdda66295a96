/*
 * Answers whether particular USB devices are attached by matching vendor and product ids against
 * the device list of the os layer. The public functions end in IsPresent and differ in the ids
 * they pass and in the extra condition, such as a product text or the absence of children. Nothing
 * is cached: each id that is checked lists the devices anew, so two checks within one call may see
 * different moments.
 */
#include "statuspanel/hid/usbpresence.h"

#include "os/usb.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

enum class EPresence { Any, Bootloader, Headset, NoChildren };

/// The descriptions that the devices report on the bus.
constexpr std::string_view k_svBootloaderDescription = "HTC Vive Bootloader";
constexpr std::string_view k_svHeadsetDescription = "Onyxa HMD";

constexpr uint16_t k_usHeadsetProductId = 0x2300;
constexpr uint16_t k_usHeadsetHubProductId = 0x2613;

struct UsbId_t {
    uint16_t usVendorId;
    uint16_t usProductId;
};

constexpr UsbId_t k_partnerHeadsets[] = {{os::k_usPartnerUsbVendorId, 0x2C87},
                                         {os::k_usPartnerUsbVendorId, 0x0309}};
constexpr UsbId_t k_holographicHeadsets[] = {{0x03F0, 0x0580}, {0x045E, 0x0659}, {0x04E8, 0x7312}};

bool IsPresent(UsbId_t id, EPresence ePresence) {
    const std::vector<os::UsbDevice_t> devices = os::ListUsbDevices();
    return std::any_of(devices.begin(), devices.end(), [&](const os::UsbDevice_t& device) {
        if (device.usVendorId != id.usVendorId || device.usProductId != id.usProductId)
            return false;
        // The ids match here, and the mode decides whether that is enough. A device in its
        // bootloader can share its ids with the normal one, so the product text must then be equal
        // in full.
        switch (ePresence) {
        case EPresence::Bootloader:
            return device.sProduct == k_svBootloaderDescription;
        case EPresence::Headset:
            return device.sProduct == k_svHeadsetDescription;
        // A device has children when another entry of the same list names its address as parent,
        // so the whole list is searched, not just the entries after it.
        case EPresence::NoChildren:
            return std::none_of(devices.begin(), devices.end(), [&](const os::UsbDevice_t& child) {
                return child.sParentAddress == device.sAddress;
            });
        case EPresence::Any:
            break;
        }
        return true;
    });
}

bool IsAnyPresent(std::initializer_list<UsbId_t> ids) {
    return std::any_of(ids.begin(), ids.end(),
                       [](UsbId_t id) { return IsPresent(id, EPresence::Any); });
}

bool IsOwnDevicePresent(uint16_t usProductId) {
    return IsPresent({os::k_usOwnUsbVendorId, usProductId}, EPresence::Any);
}

} // namespace

bool HasPartnerHeadset() {
    return IsAnyPresent({k_partnerHeadsets[0], k_partnerHeadsets[1]});
}

bool HasPartnerBootloader() {
    return IsPresent(k_partnerHeadsets[0], EPresence::Bootloader);
}

bool HasOnyxaHmd() {
    return IsPresent({os::k_usOwnUsbVendorId, k_usHeadsetProductId}, EPresence::Headset);
}

// The second condition looks for the headset anywhere on the bus, not only below this hub.
bool HasOnyxaHubWithoutHeadset() {
    return IsPresent({os::k_usOwnUsbVendorId, k_usHeadsetHubProductId}, EPresence::NoChildren) &&
           !HasOnyxaHmd();
}

bool HasOwnDevice2104() {
    return IsOwnDevicePresent(0x2104);
}
bool HasOwnDevice2050() {
    return IsOwnDevicePresent(0x2050);
}

bool HasHolographicHeadset() {
    return IsAnyPresent(
        {k_holographicHeadsets[0], k_holographicHeadsets[1], k_holographicHeadsets[2]});
}
