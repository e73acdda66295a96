#include "statuspanel/system/machinehash.h"
#include "support/privatesystem.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

/// A machine's network adapters in a /sys of the test's own.
class MachineHash : public support::PrivateSystem {
protected:
    void SetUp() override { SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root")); }

    void AddAdapter(const std::string& sName, const std::string& sAddress,
                    const char* pchBus = "pci", const char* pchAssignType = "0") {
        const std::string sDevice = TempPath("root/sys/devices/" + sName);
        fs::create_directories(sDevice);
        fs::create_directories(TempPath("root/sys/bus/") + pchBus);
        fs::create_symlink(TempPath("root/sys/bus/") + pchBus, sDevice + "/subsystem");
        const std::string sAdapter = TempPath("root/sys/class/net/" + sName);
        support::WriteFile(sAdapter + "/address", sAddress + "\n");
        support::WriteFile(sAdapter + "/addr_assign_type", std::string(pchAssignType) + "\n");
        fs::create_symlink(sDevice, sAdapter + "/device");
    }
};

TEST_F(MachineHash, IsTheHashOfThePciAdaptersPermanentAddresses) {
    EXPECT_EQ(ComputeMachineHash(), 0u);

    AddAdapter("eth0", "00:11:22:33:44:55");
    AddAdapter("usb0", "ff:ff:ff:ff:ff:ff", "usb");
    AddAdapter("eth1", "fe:00:00:00:00:01", "pci", "3"); // set by the user
    AddAdapter("lo", "00:00:00:00:00:00", "virtual");
    std::array<AdapterAddress_t, 4> addresses;
    EXPECT_EQ(GetNetworkAdapterAddresses(addresses), 1u);
    // The 64-bit FNV-1a hash of the address and 18 zero bytes.
    EXPECT_EQ(ComputeMachineHash(), 0x4b829203bec7a21eu);
}

TEST_F(MachineHash, KeepsTheFourGreatestAddressesWhateverTheOrderOfTheAdapters) {
    const char* addresses[] = {"10:00:00:00:00:00", "30:00:00:00:00:00", "20:00:00:00:00:09",
                               "20:00:00:00:00:10", "05:00:00:00:00:00"};
    for (size_t unAdapter = 0; unAdapter < std::size(addresses); ++unAdapter)
        AddAdapter("enp" + std::to_string(unAdapter), addresses[unAdapter]);
    std::array<AdapterAddress_t, 4> kept;
    EXPECT_EQ(GetNetworkAdapterAddresses(kept), 5u);
    const std::array<AdapterAddress_t, 4> expected = {{{0x30, 0, 0, 0, 0, 0},
                                                       {0x20, 0, 0, 0, 0, 0x10},
                                                       {0x20, 0, 0, 0, 0, 0x09},
                                                       {0x10, 0, 0, 0, 0, 0}}};
    EXPECT_EQ(kept, expected);
    const uint64_t ulHash = ComputeMachineHash();

    // The same adapters listed in another order.
    fs::remove_all(TempPath("root"));
    for (size_t unAdapter = 0; unAdapter < std::size(addresses); ++unAdapter)
        AddAdapter("net" + std::to_string(9 - unAdapter), addresses[unAdapter]);
    EXPECT_EQ(ComputeMachineHash(), ulHash);
}

TEST_F(MachineHash, AnAddressEqualToAnotherIsKeptBehindIt) {
    AddAdapter("eth0", "aa:00:00:00:00:00");
    AddAdapter("eth1", "aa:00:00:00:00:00");
    AddAdapter("eth2", "zz:00:00:00:00:00"); // unreadable
    std::array<AdapterAddress_t, 3> kept;
    EXPECT_EQ(GetNetworkAdapterAddresses(kept), 2u);
    EXPECT_EQ(kept[1], kept[0]);
    EXPECT_EQ(kept[2], AdapterAddress_t{});
}

} // namespace
