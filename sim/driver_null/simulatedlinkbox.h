#pragma once

#include <string>

/// The box between the simulated headset's cable and the computer. Its hub and, while the cable
/// is in, the headset behind it are USB devices below the system root (LUMETRA_SYSTEM_ROOT), as
/// the kernel lists them, so that whoever looks at the bus finds them there. They leave the bus
/// with the driver.
class CSimulatedLinkBox {
public:
    /// Nothing is on the bus without a system root: the machine's own bus is not ours to write.
    CSimulatedLinkBox();
    ~CSimulatedLinkBox();
    CSimulatedLinkBox(const CSimulatedLinkBox&) = delete;
    CSimulatedLinkBox& operator=(const CSimulatedLinkBox&) = delete;

    bool IsOnTheBus() const { return !m_sDevicesFolder.empty(); }
    /// Plugs the headset's cable into the box, or pulls it out. False when the bus could not be
    /// written.
    bool SetTetherPluggedIn(bool bPluggedIn);
    bool IsTetherPluggedIn() const { return m_bTetherPluggedIn; }

private:
    std::string m_sDevicesFolder; ///< "/sys/bus/usb/devices" below the root; empty for none.
    bool m_bTetherPluggedIn = false;
};
