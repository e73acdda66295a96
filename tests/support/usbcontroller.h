#pragma once

#include "simdevices/simdevice.h"
#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace support {

/// Plugs a simulated controller in over USB, as its firmware tools find it: the device's record,
/// and its radio program listening at its node, held in `usb` until the caller drops it. The
/// switches go to the radio program.
inline void PlugInControllerOverUsb(std::optional<CChildProcess>& usb,
                                    const std::string& sRadioProgram, const char* pchSerial,
                                    const Arguments& switches = {}) {
    ASSERT_TRUE(simdevices::SaveDevice(
        {.sSerial = pchSerial, .usProductId = 0x2012, .unHardwareId = 0x81010500}));
    Arguments arguments{sRadioProgram, "--state", "--serial", pchSerial,
                        "--product",   "2012",    "--node",   "hidraw5"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    usb.emplace(StartProgram(std::move(arguments)));
    ASSERT_TRUE(usb->WaitForLine("listening"));
}

} // namespace support
