#include "statuspanel/system/machinehash.h"

#include "os/files.h"
#include "os/system.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace {

/// The kernel's kind of address that the adapter came with, rather than one set or made up.
constexpr char k_szPermanentAddress[] = "0";

bool IsPciAdapter(const std::string& sAdapter) {
    const auto sBus = os::ResolvePath(os::GetSystemPath(sAdapter + "/device/subsystem"));
    return sBus && GetFileName(*sBus) == "pci";
}

std::optional<AdapterAddress_t> ReadPermanentAddress(const std::string& sAdapter) {
    if (os::ReadSystemAttribute(sAdapter + "/addr_assign_type") != k_szPermanentAddress)
        return std::nullopt;
    const std::string sText = os::ReadSystemAttribute(sAdapter + "/address");
    AdapterAddress_t address{};
    int nLength = 0;
    if (std::sscanf(sText.c_str(), "%2hhx:%2hhx:%2hhx:%2hhx:%2hhx:%2hhx%n", &address[0],
                    &address[1], &address[2], &address[3], &address[4], &address[5],
                    &nLength) != 6 ||
        static_cast<size_t>(nLength) != sText.size())
        return std::nullopt;
    return address;
}

/// Keeps the list in descending order; an address equal to an entry goes behind it, and one
/// smaller than all entries is not kept.
void InsertDescending(std::span<AdapterAddress_t> addresses, const AdapterAddress_t& address) {
    const auto place = std::ranges::find_if(
        addresses, [&](const AdapterAddress_t& entry) { return entry < address; });
    if (place == addresses.end())
        return;
    std::shift_right(place, addresses.end(), 1);
    *place = address;
}

} // namespace

uint32_t GetNetworkAdapterAddresses(std::span<AdapterAddress_t> addresses) {
    std::ranges::fill(addresses, AdapterAddress_t{});
    const auto names = os::ListFolder(os::GetSystemPath("/sys/class/net"));
    if (!names)
        return 0;

    uint32_t unCount = 0;
    for (const std::string& sName : *names) {
        const std::string sAdapter = "/sys/class/net/" + sName;
        if (!IsPciAdapter(sAdapter))
            continue;
        if (const auto address = ReadPermanentAddress(sAdapter)) {
            ++unCount;
            InsertDescending(addresses, *address);
        }
    }
    return unCount;
}

uint64_t ComputeMachineHash() {
    std::array<AdapterAddress_t, 4> addresses;
    if (GetNetworkAdapterAddresses(addresses) == 0)
        return 0;

    constexpr uint64_t k_ulOffsetBasis = 0xcbf29ce484222325;
    constexpr uint64_t k_ulPrime = 0x100000001b3;
    uint64_t ulHash = k_ulOffsetBasis;
    for (const AdapterAddress_t& address : addresses) {
        for (const uint8_t byte : address)
            ulHash = (ulHash ^ byte) * k_ulPrime;
    }
    return ulHash;
}
