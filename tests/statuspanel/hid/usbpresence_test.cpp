// The USB presence checks over a sysfs of the test's own.

#include "statuspanel/hid/usbpresence.h"

#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace support;

// The strings are held as plain pointers and not owned. The tests pass literals, which outlive
// each call of Plug.
struct Device_t {
    const char* pchAddress;
    const char* pchVendor;
    const char* pchProduct;
    const char* pchDescription;
};

class UsbPresence : public ::testing::Test {
protected:
    UsbPresence() { m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_sRoot); }

    // Writes one folder per device, named by its address, with the ids and the description in
    // files of their own, each ended by a newline.
    void Plug(std::initializer_list<Device_t> devices) const {
        // The old tree goes first, so each call replaces what was plugged in before and the checks
        // that follow see just the devices of this call.
        std::filesystem::remove_all(m_sRoot);
        for (const Device_t& device : devices) {
            const std::filesystem::path folder =
                m_sRoot + "/sys/bus/usb/devices/" + device.pchAddress;
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "idVendor") << device.pchVendor << "\n";
            std::ofstream(folder / "idProduct") << device.pchProduct << "\n";
            std::ofstream(folder / "product") << device.pchDescription << "\n";
        }
    }

    // Has to be declared before m_sRoot, whose initialiser asks it for a path. The constructor's
    // body runs after both and can already use the root.
    CPrivateFolders m_folders;
    std::string m_sRoot = m_folders.TempPath("root");
};

TEST_F(UsbPresence, TellsTheHeadsetItsHubAndTheBootloaderApart) {
    Plug({{"1-2", "2432", "2613", "Hub"}});
    EXPECT_TRUE(HasOnyxaHubWithoutHeadset());
    EXPECT_FALSE(HasOnyxaHmd());

    // The address places the headset on the hub: 1-2.1 is port 1 of the device at 1-2.
    Plug({{"1-2", "2432", "2613", "Hub"}, {"1-2.1", "2432", "2300", "Onyxa HMD"}});
    EXPECT_TRUE(HasOnyxaHmd());
    EXPECT_FALSE(HasOnyxaHubWithoutHeadset()) << "the hub has the headset on it";

    Plug({{"1-2", "2432", "2300", "Another HMD"}});
    EXPECT_FALSE(HasOnyxaHmd()) << "its description is not the headset's";

    // The bootloader has to count as a headset as well, while the device plugged in next, of the
    // same vendor, is a headset and no bootloader.
    Plug({{"3-1", "0bb4", "2c87", "HTC Vive Bootloader"}});
    EXPECT_TRUE(HasPartnerHeadset());
    EXPECT_TRUE(HasPartnerBootloader());
    Plug({{"3-1", "0bb4", "0309", "Headset"}});
    EXPECT_TRUE(HasPartnerHeadset());
    EXPECT_FALSE(HasPartnerBootloader());

    Plug({{"2-4", "045e", "0659", "Mixed reality"}, {"2-5", "2432", "2104", "Radio"}});
    EXPECT_TRUE(HasHolographicHeadset());
    EXPECT_TRUE(HasOwnDevice2104());
    EXPECT_FALSE(HasOwnDevice2050());
}

} // namespace
