#pragma once

// The HID device wrapper below a test root: the headset radio's stand-in, a process of its own,
// answers feature reports on the socket in its node's place; further devices are sysfs entries
// that the test writes.

#include "statuspanel/hid/hiddevice.h"

#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace hidtests {

using namespace support;
namespace fs = std::filesystem;

constexpr int k_nRadioProduct = 0x2102;
constexpr char k_pchRadioSerial[] = "2F8C1E90-01B";
constexpr uint8_t k_unRadioReport = 0xFF;

class HidDevices : public ::testing::Test {
protected:
    HidDevices() { m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_sRoot); }

    CChildProcess StartRadio(Arguments switches = {}) {
        switches.insert(switches.begin(), BuildPath("testbin/headsetradio"));
        CChildProcess radio = StartProgram(std::move(switches));
        EXPECT_TRUE(radio.WaitForLine("listening"));
        return radio;
    }

    /// A HID interface of the system's vendor without a node behind it.
    void AddListedDevice(int nNode, const std::string& sSerial) const {
        const fs::path device = m_sRoot + "/sys/devices/listed/" + std::to_string(nNode) +
                                "/1-1:1.0/0003:2432:1043.0001";
        fs::create_directories(device);
        std::ofstream(device / "uevent")
            << "HID_ID=0003:00002432:00001043\nHID_NAME=Tracker\nHID_UNIQ=" << sSerial << "\n";
        const fs::path entry = m_sRoot + "/sys/class/hidraw/hidraw" + std::to_string(nNode);
        fs::create_directories(entry);
        fs::create_directory_symlink(device, entry / "device");
    }

    /// Opens the radio as the base-station worker does: by the serial from the table.
    static bool OpenRadio(tovask::CHidDevice& device) {
        tovask::CHidDevice::EnumerateDevices(false);
        device.SetDevice(0x2432, k_nRadioProduct, k_pchRadioSerial, 1);
        return device.Open(true);
    }

    static int SendCommand(tovask::CHidDevice& device, std::initializer_list<uint8_t> command) {
        std::array<uint8_t, 63> payload{};
        std::copy(command.begin(), command.end(), payload.begin());
        return device.SendFeatureReport(k_unRadioReport, payload.data(), payload.size(), 100);
    }

    /// Asks the radio for its mode and reads the whole report: the first three bytes after its id.
    static std::vector<uint8_t> AskMode(tovask::CHidDevice& device) {
        EXPECT_EQ(SendCommand(device, {0xB6}), 0);
        uint8_t reply[3] = {};
        EXPECT_EQ(device.GetFeatureReport(k_unRadioReport, reply, sizeof(reply), 100), 65);
        return {reply, reply + 3};
    }

    CPrivateFolders m_folders;
    std::string m_sRoot = m_folders.TempPath("root");
};

} // namespace hidtests
