#pragma once

// Reboots a running second-generation station into its bootloader through the buttonless
// characteristic of its update service, pairing with the nonce when the station asks for it,
// and works out both addresses under which the station is seen: its own, and the bootloader's,
// whose last byte is one higher.

#include <cstdint>
#include <string>

namespace pylonradio {

class CHTCDezeDozuClient;

class CButtonlessDfu {
public:
    explicit CButtonlessDfu(CHTCDezeDozuClient& client) : m_client(client) {}

    /// A DezeDozuError; the connection is closed on every path.
    int32_t EnterBootloader(const std::string& sAddress, int nNonce);
    /// Connects and fills the handles and both addresses; the connection stays open.
    int32_t Discover(const std::string& sAddress);
    int32_t SendEnterBootloader();
    /// DezeDozuError_InvalidAddress while the address is not known.
    int32_t GetBootloaderAddress(std::string* pAddress) const;
    int32_t GetApplicationAddress(std::string* pAddress) const;
    int32_t PairWithNonce(int nNonce);

    /// The address with its last byte moved by nDelta, modulo 256 and without carry, in upper
    /// case; empty for a text that is not 12 hexadecimal digits.
    static std::string ShiftLastByte(const std::string& sAddress, int nDelta);

private:
    CHTCDezeDozuClient& m_client;
    /// 0 when the station offers no buttonless entry: it runs its bootloader already.
    uint16_t m_unButtonlessHandle = 0;
    uint16_t m_unCccdHandle = 0;
    std::string m_sAddress;
    std::string m_sBootloaderAddress;
    std::string m_sApplicationAddress;
};

} // namespace pylonradio
