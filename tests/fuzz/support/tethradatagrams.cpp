/*
 * Supplies the key text, session ID, engine and sealed datagrams of a link session under one fixed
 * test key. Sealing leaves room for the mode's header, puts the records behind it and seals both
 * in the same buffer.
 */
#include "fuzz/support/tethradatagrams.h"

#include "tethra/driver_tethra/link/trlcryptsoft.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

TRLKeyText TethraSessionKey(ETRLTransportMode eMode) {
    return TRLKeyText::FromKeyPart(std::string(TransportModeTag(eMode)) +
                                   std::string(k_svTRLTestKeyText));
}

uint32_t TethraSessionId() {
    // The low three bytes of the decoded key text, under the MID0 marker: "cnIR" is 72 72 11.
    return 0x11'72'72u | uint32_t{k_unTRLMid0Marker} << 24;
}

std::unique_ptr<TRLCrypt> TethraTestEngine() {
    auto pEngine = std::make_unique<TRLCryptSoft>("TethraFuzz");
    if (SetKeyFromText(*pEngine, k_svTRLTestKeyText) != 0)
        std::abort();
    return pEngine;
}

std::optional<std::vector<std::byte>> SealTethraDatagram(ETRLTransportMode eMode,
                                                         std::span<const std::byte> records,
                                                         uint16_t usPacketCounter,
                                                         TRLCrypt* pEngine) {
    const size_t unHeader = TRLHeaderSize(eMode);
    // The header is taken off the limit, not added to the size, so a huge size cannot wrap round;
    // records that exactly fill the remaining room still pass.
    if (records.size() > k_unTRLMaxDatagram - unHeader)
        return std::nullopt;
    // Starts at the full transmit size because the sealing works in this buffer; the length it
    // returns is what the buffer is cut to at the end.
    std::vector<std::byte> buffer(k_unTRLTransmitBufferSize);
    std::memcpy(buffer.data() + unHeader, records.data(), records.size());
    const size_t unWire = TRLSealDatagram(eMode, buffer, unHeader + records.size(), usPacketCounter,
                                          7, TethraSessionId(), pEngine);
    if (unWire == 0)
        std::abort(); // the keyed engine cannot fail on a datagram that fits
    buffer.resize(unWire);
    return buffer;
}

} // namespace fuzz
