// Devices found on USB by serial and in their bootloaders, each a HID stand-in of its own.

#include "statuspanel/firmware/device/usbprobe.h"

#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace support;

class UsbProbe : public ::testing::Test {
protected:
    UsbProbe() { m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_folders.TempPath("root")); }

    void Attach(Arguments switches) {
        switches.insert(switches.begin(), BuildPath("testbin/headsetradio"));
        switches.push_back("--node");
        switches.push_back("hidraw" + std::to_string(m_devices.size() + 1));
        m_devices.push_back(StartProgram(std::move(switches)));
        ASSERT_TRUE(m_devices.back().WaitForLine("listening"));
    }

    CPrivateFolders m_folders;
    std::vector<CChildProcess> m_devices;
};

TEST_F(UsbProbe, BootloadersAnswerWithTheirHardwareIdsAndClasses) {
    Attach({"--bootloader", "22143109", "--serial", "BL-HEADSET"});
    Attach({"--bootloader", "81010500", "--serial", "BL-CONTROLLER"});
    // The length byte claims far more than a report holds.
    Attach({"--bootloader", "84010004", "--serial", "BL-TRACKER", "--attribute-length", "255"});
    Attach({"--bootloader", "84010005", "--serial", "BL-SILENT", "--refuse"});
    Attach({"--product", "2012", "--serial", "RUNNING"});

    std::vector<BootloaderDevice_t> devices = ProbeBootloaderDevices();
    // Sorting by serial makes the indexes below independent of the order in which the probe finds
    // the devices.
    std::sort(devices.begin(), devices.end(),
              [](const auto& left, const auto& right) { return left.sSerial < right.sSerial; });
    // The size must be asserted, because the lines below index up to devices[2].
    ASSERT_EQ(devices.size(), 3u) << "the silent bootloader and the running device are left out";
    EXPECT_EQ(devices[0].sSerial, "BL-CONTROLLER");
    EXPECT_EQ(devices[0].unHardwareId, 0x81010500u);
    EXPECT_EQ(devices[0].nDeviceClass, 2);
    EXPECT_EQ(devices[1].sSerial, "BL-HEADSET");
    EXPECT_EQ(devices[1].nDeviceClass, 1);
    EXPECT_EQ(devices[2].sSerial, "BL-TRACKER");
    EXPECT_EQ(devices[2].unHardwareId, 0x84010004u);
    EXPECT_EQ(devices[2].nDeviceClass, 3);
}

TEST_F(UsbProbe, ASerialUnderTwoProductIdsIsListedOnce) {
    Attach({"--product", "2022", "--serial", "TRK-1"});
    Attach({"--product", "2300", "--serial", "TRK-1"});
    Attach({"--product", "2012", "--serial", "CTL-1"});
    Attach({"--product", "2000", "--serial", "HMD-1"});

    // CTL-1 and HMD-1 were attached after TRK-1 and still come first in their own lists, so the
    // order does not follow that of attaching. TRK-1 is in all three lists, once in each, although
    // two nodes carry it.
    EXPECT_EQ(ListTrackerSerialNumbers(), (QStringList{"TRK-1", "CTL-1"}));
    EXPECT_EQ(ListControllerSerialNumbers(), (QStringList{"CTL-1", "TRK-1"}));
    EXPECT_EQ(ListHeadsetSerialNumbers(), (QStringList{"HMD-1", "TRK-1"}));
}

} // namespace
