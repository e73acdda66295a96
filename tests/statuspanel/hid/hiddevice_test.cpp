// The HID device wrapper below a test root: the headset radio's stand-in, a process of its own,
// answers feature reports on the socket in its node's place; further devices are sysfs entries
// that the test writes.

#include "statuspanel/hid/hiddevice.h"

#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace support;
namespace fs = std::filesystem;

constexpr int k_nRadioProduct = 0x2102;
constexpr char k_pchRadioSerial[] = "2F8C1E90-01B";
constexpr uint8_t k_unRadioReport = 0xFF;

class HidDevices : public ::testing::Test {
protected:
    HidDevices() { m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_sRoot); }

    // The program's path goes in front of the switches: {"--hang"} becomes the path followed by
    // "--hang". It returns once the radio listens, so a caller may enumerate at once.
    CChildProcess StartRadio(Arguments switches = {}) {
        switches.insert(switches.begin(), BuildPath("testbin/headsetradio"));
        CChildProcess radio = StartProgram(std::move(switches));
        EXPECT_TRUE(radio.WaitForLine("listening"));
        return radio;
    }

    /// A HID interface of the system's vendor without a node behind it.
    void AddListedDevice(int nNode, const std::string& sSerial) const {
        // Node 7, for instance, gets sys/devices/listed/7/1-1:1.0/0003:2432:1043.0001 below the
        // root.
        const fs::path device = m_sRoot + "/sys/devices/listed/" + std::to_string(nNode) +
                                "/1-1:1.0/0003:2432:1043.0001";
        fs::create_directories(device);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything enumerates it.
        std::ofstream(device / "uevent")
            << "HID_ID=0003:00002432:00001043\nHID_NAME=Tracker\nHID_UNIQ=" << sSerial << "\n";
        const fs::path entry = m_sRoot + "/sys/class/hidraw/hidraw" + std::to_string(nNode);
        fs::create_directories(entry);
        // Links the entry to its device as sysfs does; both directories have to exist first.
        fs::create_directory_symlink(device, entry / "device");
    }

    /// Opens the radio as the base-station worker does: by the serial from the table.
    static bool OpenRadio(tovask::CHidDevice& device) {
        // The table must be filled before SetDevice, which picks the radio from it by serial.
        tovask::CHidDevice::EnumerateDevices(false);
        device.SetDevice(0x2432, k_nRadioProduct, k_pchRadioSerial, 1);
        return device.Open(true);
    }

    // Pads the command with zeros to the fixed payload of 63 bytes: {0xB6} goes out as that byte
    // and 62 zeros. A command may be at most 63 bytes long.
    static int SendCommand(tovask::CHidDevice& device, std::initializer_list<uint8_t> command) {
        std::array<uint8_t, 63> payload{};
        std::copy(command.begin(), command.end(), payload.begin());
        return device.SendFeatureReport(k_unRadioReport, payload.data(), payload.size(), 100);
    }

    CPrivateFolders m_folders;
    std::string m_sRoot = m_folders.TempPath("root");
};

TEST_F(HidDevices, TheRadioTakesItsModeAndTellsIt) {
    CChildProcess radio = StartRadio();
    tovask::CHidDevice device;
    ASSERT_TRUE(OpenRadio(device));

    // The second byte is the command's version and the third the mode, so this sets mode 1.
    EXPECT_EQ(SendCommand(device, {0xB5, 0x01, 0x01}), 0);
    EXPECT_TRUE(radio.WaitForLine("mode 1"));
    EXPECT_EQ(SendCommand(device, {0xB6}), 0);
    uint8_t reply[3] = {};
    // The result is 65 although only three bytes fit the buffer, so it must not be used as the
    // count of bytes in reply.
    EXPECT_EQ(device.GetFeatureReport(k_unRadioReport, reply, sizeof(reply), 100), 65);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 3), (std::vector<uint8_t>{0xB6, 0x01, 0x01}));

    EXPECT_EQ(SendCommand(device, {0xB5, 0x02, 0x01}), -1) << "an unknown version is refused";
    EXPECT_EQ(device.GetFeatureReport(0x01, reply, sizeof(reply), 2), -1) << "no such report";
    device.Close();
    // A closed device refuses the command with an error.
    EXPECT_EQ(SendCommand(device, {0xB6}), -1);
}

// Sending and reading must both end with an error, whether the radio refuses or stays silent.
TEST_F(HidDevices, ARadioThatDoesNotAnswerGivesUpWithinItsTries) {
    for (const char* pchFault : {"--refuse", "--hang"}) {
        SCOPED_TRACE(pchFault);
        CChildProcess radio = StartRadio({pchFault});
        tovask::CHidDevice device;
        ASSERT_TRUE(OpenRadio(device));
        EXPECT_EQ(SendCommand(device, {0xB6}), -1);
        uint8_t reply[3];
        EXPECT_LT(device.GetFeatureReport(k_unRadioReport, reply, sizeof(reply), 100), 0);
        // Ended here, before the next round starts another radio.
        radio.Kill();
    }
}

TEST_F(HidDevices, TheTableListsUpToItsSizeAndDevicesWithoutSerialByPath) {
    AddListedDevice(0, "   ");
    // Counts up to and including the limit, so with node 0 there is one device more than the table
    // holds.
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
    // Room for the terminator alone: the 'x' must be overwritten and nothing written past it.
    char rchProduct[1] = {'x'};
    ASSERT_TRUE(tovask::CHidDevice::GetDeviceInfo(1, nullptr, nullptr, rchProduct, 1, nullptr, 0));
    EXPECT_EQ(rchProduct[0], '\0');
    // Valid indices end one below the table's size.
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
    // The second choice must replace the path entirely. Product 0 does not keep the radio, whose
    // product is 0x2102, from being found by its serial.
    device.SetDevice(0x2432, 0, k_pchRadioSerial, 1);
    EXPECT_TRUE(device.Open(true));
    // Only the radio can answer, so success proves which device was opened.
    EXPECT_EQ(SendCommand(device, {0xB6}), 0);
}

} // namespace
