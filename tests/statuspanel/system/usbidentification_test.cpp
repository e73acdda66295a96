#include "statuspanel/system/usbidentification.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(UsbIdentification, SortsTheDevicesOfAHeadsetSystemIntoKinds) {
    const struct {
        uint16_t usVendorId, usProductId;
        uint32_t unPort;
        int32_t nKind;
    } cases[] = {
        {0x0424, 0x2744, 1, UsbDeviceKind_HeadsetHub},
        {0x0424, 0x274E, 9, UsbDeviceKind_HeadsetHubSecondPort},
        {0x0424, 0x0012, 1, UsbDeviceKind_HeadsetAudioHub},
        {0x0D8C, 0x0012, 3, UsbDeviceKind_HeadsetAudioHub},
        {0x0BB4, 0x0306, 1, UsbDeviceKind_HeadsetCamera},
        {0x0BB4, 0x2C87, 2, UsbDeviceKind_HeadsetAudio},
        {0x0BB4, 0x2C87, 5, UsbDeviceKind_HeadsetBluetooth},
        {0x0BB4, 0x2C87, 3, UsbDeviceKind_None}, // listed only on ports 2 and 5
        {k_usOwnUsbVendorId, 0x2000, 4, UsbDeviceKind_Headset},
        {k_usOwnUsbVendorId, 0x2101, 6, UsbDeviceKind_LeftRadio},
        {k_usOwnUsbVendorId, 0x2100, 7, UsbDeviceKind_RightRadio},
        {k_usOwnUsbVendorId, 0x2100, 3, UsbDeviceKind_None},
        {0x1234, 0x5678, 1, UsbDeviceKind_None},
    };
    for (const auto& [usVendorId, usProductId, unPort, nKind] : cases) {
        for (const EUsbNodeType eType : {EUsbNodeType::Hub, EUsbNodeType::Device}) {
            const UsbNode_t node{.eType = eType,
                                 .unPort = unPort,
                                 .unVendorId = usVendorId,
                                 .unProductId = usProductId};
            EXPECT_EQ(ClassifyUsbNode(&node), nKind)
                << std::hex << usVendorId << ":" << usProductId << " port " << unPort;
        }
    }
}

TEST(UsbIdentification, OnlyHubsAndDevicesCarryIds) {
    EXPECT_FALSE(GetUsbNodeIds(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ClassifyUsbNode(nullptr), UsbDeviceKind_None);

    // A root hub reads as a headset's if its ids were taken.
    const UsbNode_t rootHub{.eType = EUsbNodeType::RootHub,
                            .unPort = 1,
                            .unVendorId = k_usOwnUsbVendorId,
                            .unProductId = 0x2000};
    uint16_t usVendorId = 1, usProductId = 1;
    uint32_t unPort = 1;
    EXPECT_FALSE(GetUsbNodeIds(&rootHub, &usVendorId, &usProductId, &unPort));
    EXPECT_EQ(usVendorId + usProductId + unPort, 0u);
    EXPECT_EQ(ClassifyUsbNode(&rootHub), UsbDeviceKind_None);

    const UsbNode_t portOnly{.eType = EUsbNodeType::Device, .unPort = 3};
    EXPECT_TRUE(GetUsbNodeIds(&portOnly, nullptr, nullptr, &unPort));
    EXPECT_EQ(unPort, 3u);
}

using UsbSerialPorts = support::PrivateSystem;

TEST_F(UsbSerialPorts, ListsUsbPortsWithTheirDeviceAndTheMachinesFittedPorts) {
    SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
    std::vector<UsbSerialPortInfo_t> ports(1);
    EXPECT_FALSE(EnumerateUsbSerialPorts(ports));
    EXPECT_TRUE(ports.empty());

    const auto addTty = [&](const std::string& sName, const std::string& sDevice) {
        fs::create_directories(TempPath("root/sys/class/tty/" + sName));
        if (!sDevice.empty()) {
            fs::create_directories(TempPath("root/sys/devices/" + sDevice));
            fs::create_symlink(TempPath("root/sys/devices/" + sDevice),
                               TempPath("root/sys/class/tty/" + sName + "/device"));
        }
    };
    const std::string sUsbDevice = TempPath("root/sys/devices/pci0/usb1/1-4");
    support::WriteFile(sUsbDevice + "/idVendor", "2432\n");
    support::WriteFile(sUsbDevice + "/idProduct", "2101\n");
    support::WriteFile(sUsbDevice + "/serial", "LHR-1234ABCD\n");
    addTty("ttyACM0", "pci0/usb1/1-4/1-4:1.0");
    addTty("ttyS0", "platform/serial8250/ttyS0");
    support::WriteFile(TempPath("root/sys/class/tty/ttyS0/type"), "4\n");
    addTty("ttyS1", "platform/serial8250/ttyS1");
    support::WriteFile(TempPath("root/sys/class/tty/ttyS1/type"), "0\n"); // not fitted
    addTty("tty0", "");                                                   // a console

    ASSERT_TRUE(EnumerateUsbSerialPorts(ports));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(std::tie(ports[0].usVendorId, ports[0].usProductId, ports[0].sSerialNumber,
                       ports[0].sPortName),
              std::make_tuple(uint16_t{0x2432}, uint16_t{0x2101}, std::string("LHR-1234ABCD"),
                              std::string("/dev/ttyACM0")));
    EXPECT_EQ(std::tie(ports[1].usVendorId, ports[1].usProductId, ports[1].sSerialNumber,
                       ports[1].sPortName),
              std::make_tuple(uint16_t{0}, uint16_t{0}, std::string(), std::string("/dev/ttyS0")));
}

} // namespace
