/*
 * Turns a list of USB devices into one flag per recovery kind by matching vendor and product ids
 * against a table. Scan passes the system's present list to FromDevices, which works on whatever
 * list it is given. Table and flags are both indexed by the enum's value.
 */
#include "statuspanel/runtime/usbrecoveryscan.h"

#include "os/usb.h"
#include "vrcore/log.h"

#include <algorithm>

namespace {

struct RecoveryLoader_t {
    EUsbRecoveryKind eKind;
    uint16_t usProductId;
    const char* pchName;
};

/// One loader per kind, in the order of EUsbRecoveryKind.
constexpr std::array<RecoveryLoader_t, static_cast<size_t>(EUsbRecoveryKind::Count)> k_loaders{{
    {EUsbRecoveryKind::Headset, 0x2050, "headset"},
    {EUsbRecoveryKind::Sentrel, 0x2051, "Sentrel device"},
    {EUsbRecoveryKind::Dongle, 0x2052, "dongle"},
    {EUsbRecoveryKind::DongleV2, 0x2053, "second-generation dongle"},
    {EUsbRecoveryKind::Controller, 0x2054, "controller"},
    {EUsbRecoveryKind::GenericTracker, 0x2055, "generic tracker"},
    {EUsbRecoveryKind::SentrelV3, 0x2056, "third-generation Sentrel device"},
    {EUsbRecoveryKind::OnyxaCamera, 0x2057, "Onyxa camera"},
}};

// RecoveryProductId indexes the table by kind without searching, so an entry out of its place has
// to stop the build.
static_assert(std::ranges::all_of(k_loaders, [](const RecoveryLoader_t& loader) {
    return &loader - k_loaders.data() == static_cast<ptrdiff_t>(loader.eKind);
}));

} // namespace

// Count is not a kind: it would index one past the last entry.
uint16_t CUsbRecoveryScan::RecoveryProductId(EUsbRecoveryKind eKind) {
    return k_loaders[static_cast<size_t>(eKind)].usProductId;
}

CUsbRecoveryScan CUsbRecoveryScan::Scan(bool bWithHeadset) {
    return FromDevices(os::ListUsbDevices(), bWithHeadset);
}

CUsbRecoveryScan CUsbRecoveryScan::FromDevices(std::span<const os::UsbDevice_t> devices,
                                               bool bWithHeadset) {
    CUsbRecoveryScan scan;
    for (const os::UsbDevice_t& device : devices) {
        if (device.usVendorId != k_usVendorId)
            continue;
        for (const RecoveryLoader_t& loader : k_loaders) {
            // Product id 0x2052, for example, sets m_found[2], the dongle; 0x2050 is passed over
            // without a log line when bWithHeadset is false.
            if (device.usProductId != loader.usProductId ||
                (loader.eKind == EUsbRecoveryKind::Headset && !bWithHeadset)) {
                continue;
            }
            LogInfo("[USB] Found a %s in need of firmware recovery at %s\n", loader.pchName,
                    device.sAddress.c_str());
            // Two devices of one kind set the same flag, though each is logged.
            scan.m_found[static_cast<size_t>(loader.eKind)] = true;
        }
    }
    return scan;
}

bool CUsbRecoveryScan::AnyNeedsRecovery() const {
    return std::ranges::any_of(m_found, [](bool bFound) { return bFound; });
}
