#pragma once

// What the streaming link's targets share: the fixed session keys that let the fuzzer past the
// checks, and the sealing of records into a datagram of a mode, as the link's sender does it.

#include "tethra/driver_tethra/link/trlcrypt.h"
#include "tethra/driver_tethra/link/trlkeytext.h"
#include "tethra/driver_tethra/link/trlpacketformat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace fuzz {

/// The mode that an input's first byte names: its value modulo 3.
inline ETRLTransportMode TethraModeOf(uint8_t unByte) {
    return static_cast<ETRLTransportMode>(unByte % 3);
}

/// The key text of a session in the mode, with the test key as its random part.
TRLKeyText TethraSessionKey(ETRLTransportMode eMode);

/// The MID0 session ID that TethraSessionKey(MID0) gives.
uint32_t TethraSessionId();

/// An engine keyed with the test key; the receiving and the sending end each need their own.
std::unique_ptr<TRLCrypt> TethraTestEngine();

/// The records behind the mode's header, sealed as the link sends them: the wire bytes, or none
/// when they do not fit into one datagram.
std::optional<std::vector<std::byte>> SealTethraDatagram(ETRLTransportMode eMode,
                                                         std::span<const std::byte> records,
                                                         uint16_t usPacketCounter,
                                                         TRLCrypt* pEngine);

} // namespace fuzz
