#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace os {
struct UsbDevice_t;
}

/// The kinds of device whose firmware can be recovered when they come up in their loader, in the
/// order in which the status app offers the recovery.
enum class EUsbRecoveryKind : uint32_t {
    Headset,
    Sentrel,
    Dongle,
    DongleV2,
    Controller,
    GenericTracker,
    SentrelV3,
    OnyxaCamera,
    Count
};

/// What one scan of the USB devices found. A device in its loader shows up with the system's own
/// vendor id and the loader's product id of its kind.
class CUsbRecoveryScan {
public:
    /// The system's own USB vendor id, which its headsets and their loaders carry.
    static constexpr uint16_t k_usVendorId = 0x3A11;
    /// The loader's product id of a kind.
    static uint16_t RecoveryProductId(EUsbRecoveryKind eKind);

    /// Reads the devices that the system lists now. A headset's loader counts only where the
    /// caller says that the headset may be in it.
    static CUsbRecoveryScan Scan(bool bWithHeadset);
    static CUsbRecoveryScan FromDevices(std::span<const os::UsbDevice_t> devices,
                                        bool bWithHeadset);

    bool NeedsRecovery(EUsbRecoveryKind eKind) const { return m_found[static_cast<size_t>(eKind)]; }
    bool AnyNeedsRecovery() const;

private:
    std::array<bool, static_cast<size_t>(EUsbRecoveryKind::Count)> m_found{};
};
