#pragma once

#include <array>
#include <cstdint>
#include <span>

/// A network adapter's permanent hardware address.
using AdapterAddress_t = std::array<uint8_t, 6>;

/// Fills the entries with the permanent addresses of the PCI network adapters below
/// GetSystemPath("/sys"), greatest first (bytes compared in order); the entries left over are
/// zero. Returns how many adapters have one, which may be more than there are entries.
uint32_t GetNetworkAdapterAddresses(std::span<AdapterAddress_t> addresses);

/// The same for one PC however its adapters are listed: the 64-bit FNV-1a hash of its four
/// greatest adapter addresses. 0 when it has none.
uint64_t ComputeMachineHash();
