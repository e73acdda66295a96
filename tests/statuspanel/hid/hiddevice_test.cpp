// The HID device wrapper's table, its choice of device and its feature reports.

#include "hiddevicesfixture.h"

namespace {

using namespace hidtests;

TEST_F(HidDevices, TheRadioTakesItsModeAndTellsIt) {
    CChildProcess radio = StartRadio();
    tovask::CHidDevice device;
    ASSERT_TRUE(OpenRadio(device));

    EXPECT_EQ(SendCommand(device, {0xB5, 0x01, 0x01}), 0);
    EXPECT_TRUE(radio.WaitForLine("mode 1"));
    EXPECT_EQ(AskMode(device), (std::vector<uint8_t>{0xB6, 0x01, 0x01}));

    EXPECT_EQ(SendCommand(device, {0xB5, 0x02, 0x01}), -1) << "an unknown version is refused";
    uint8_t reply[3] = {};
    EXPECT_EQ(device.GetFeatureReport(0x01, reply, sizeof(reply), 2), -1) << "no such report";
    device.Close();
    EXPECT_EQ(SendCommand(device, {0xB6}), -1);
}

TEST_F(HidDevices, ARadioThatDoesNotAnswerGivesUpWithinItsTries) {
    for (const char* pchFault : {"--refuse", "--hang"}) {
        SCOPED_TRACE(pchFault);
        CChildProcess radio = StartRadio({pchFault});
        tovask::CHidDevice device;
        ASSERT_TRUE(OpenRadio(device));
        EXPECT_EQ(SendCommand(device, {0xB6}), -1);
        uint8_t reply[3];
        EXPECT_LT(device.GetFeatureReport(k_unRadioReport, reply, sizeof(reply), 100), 0);
        radio.Kill();
    }
}

TEST_F(HidDevices, TheTableListsUpToItsSizeAndDevicesWithoutSerialByPath) {
    AddListedDevice(0, "   ");
    for (int nNode = 1; nNode <= tovask::CHidDevice::k_nMostDevices; ++nNode)
        AddListedDevice(nNode, "TRK-" + std::to_string(nNode));
    EXPECT_EQ(tovask::CHidDevice::EnumerateDevices(false), tovask::CHidDevice::k_nMostDevices);

    char rchSerial[64];
    int nVendor = 0, nProduct = 0;
    ASSERT_TRUE(tovask::CHidDevice::GetDeviceInfo(0, &nVendor, &nProduct, nullptr, 0, rchSerial,
                                                  sizeof(rchSerial)));
    EXPECT_EQ(std::string(rchSerial), "/dev/hidraw0") << "a blank serial is listed by its path";
    EXPECT_EQ(nVendor, 0x2432);
    EXPECT_EQ(nProduct, 0x1043);
    char rchProduct[1] = {'x'};
    ASSERT_TRUE(tovask::CHidDevice::GetDeviceInfo(1, nullptr, nullptr, rchProduct, 1, nullptr, 0));
    EXPECT_EQ(rchProduct[0], '\0');
    EXPECT_FALSE(tovask::CHidDevice::GetDeviceInfo(tovask::CHidDevice::k_nMostDevices, nullptr,
                                                   nullptr, nullptr, 0, nullptr, 0));
}

TEST_F(HidDevices, ASerialChosenAfterAPathIsTheOneOpened) {
    CChildProcess radio = StartRadio();
    AddListedDevice(0, "TRK-0");
    tovask::CHidDevice::EnumerateDevices(false);
    tovask::CHidDevice device;
    device.SetDevice(0x2432, 0x1043, "/dev/hidraw0", 0);
    EXPECT_FALSE(device.Open(true)) << "that node has no device behind it";
    device.SetDevice(0x2432, 0, k_pchRadioSerial, 1);
    EXPECT_TRUE(device.Open(true));
    EXPECT_EQ(SendCommand(device, {0xB6}), 0);
}

} // namespace
