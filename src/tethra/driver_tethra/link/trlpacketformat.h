#pragma once

#include "tethra/driver_tethra/link/trlrecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

class TRLCrypt;

// The datagram of the streaming link, which both ends speak: a packet header of the transport
// mode, then records back to back. Little-endian throughout.

/// How datagrams are protected; the number is the key text's mode, chosen by the session.
enum ETRLTransportMode : uint32_t {
    TRLTransportMode_Open = 0, ///< plain, no check
    TRLTransportMode_Mid0 = 1, ///< plain, with a check word made from the session ID
    TRLTransportMode_Aes0 = 2, ///< AES-128-CBC under the session's key and fixed vector
    TRLTransportMode_Unknown = 3,
};

/// The mode that a requested mode text names, in any case: "" and "open" OPEN, "id" and "mid..."
/// MID0, "aes..." AES0, "auto..." OPEN (logged), anything else Unknown.
ETRLTransportMode EncModeFromString(std::string_view svText);
/// "OPEN", "MID0", "AES0", or null.
const char* TransportModeTag(ETRLTransportMode eMode);

inline constexpr size_t k_unTRLMaxDatagram = 1408;
inline constexpr size_t k_unTRLTransmitBufferSize = 1440;
inline constexpr size_t k_unTRLReceiveBufferSize = 2084;
/// A send goes out once the records fill more than this.
inline constexpr size_t k_unTRLFlushFill = 1396;

struct TRLOpenHeader_t {
    uint16_t usPacketCounter; ///< low 16 bits of the link's datagram count
    uint16_t usReserved;      ///< 0
};
static_assert(sizeof(TRLOpenHeader_t) == 4);

/// MID0 and AES0. In MID0 the word is the check word; in AES0 its low 24 bits are the wrap count
/// of the packet counter and its top byte the identifier 0x02.
struct TRLSealedHeader_t {
    uint16_t usPacketCounter;
    uint16_t usReserved;
    uint32_t unWord;
};
static_assert(sizeof(TRLSealedHeader_t) == 8);
static_assert(offsetof(TRLSealedHeader_t, unWord) == 4);

inline constexpr uint8_t k_unTRLAes0Identifier = 0x02;
/// AES0 datagrams end in this many zero bytes, inside the encryption.
inline constexpr size_t k_unTRLAes0TrailerSize = 4;

/// A short datagram, never padded or encrypted, that tells the sender why it was refused.
struct TRLNotice_t {
    uint32_t unMagic; ///< k_unTRLNoticeMagic
    uint32_t unCode;  ///< ETRLNoticeCode
    uint32_t unZero;
};
static_assert(sizeof(TRLNotice_t) == 12);
inline constexpr uint32_t k_unTRLNoticeMagic = 0x459B4C34;

enum ETRLNoticeCode : uint32_t {
    TRLNotice_BadCheck = 16,        ///< check word or trailing bytes wrong
    TRLNotice_WrongIdentifier = 17, ///< identifier or reserved field wrong
    TRLNotice_LinkTaken = 19,       ///< another peer owns the link
    TRLNotice_ShuttingDown = 20,    ///< the session is about to end
};

/// The fixed top byte of a MID0 session ID, the same on both ends.
inline constexpr uint8_t k_unTRLMid0Marker = 0x5A;

/// The MID0 check word of a datagram whose word at offset 4 is still 0; bytes beyond the end up
/// to a multiple of 4 count as zero.
uint32_t TRLMid0CheckWord(std::span<const std::byte> datagram, uint32_t unSessionId);

/// The AES0 wire size: the smallest multiple of 16 that is at least 4 bytes longer.
constexpr size_t TRLAes0WireSize(size_t unContent) {
    return (unContent + k_unTRLAes0TrailerSize + 15) / 16 * 16;
}

/// The packet header size of a mode: 4 in OPEN, 8 otherwise.
constexpr size_t TRLHeaderSize(ETRLTransportMode eMode) {
    return eMode == TRLTransportMode_Open ? sizeof(TRLOpenHeader_t) : sizeof(TRLSealedHeader_t);
}

/// Why a received datagram was refused.
enum class ETRLOpenResult {
    Accepted,
    TooShort,        ///< shorter than the header: dropped silently
    NotBlockAligned, ///< AES0 length not a multiple of 16: dropped silently
    WrongIdentifier, ///< AES0 identifier, or OPEN reserved field: notice 17
    BadTrailer,      ///< AES0 trailing bytes: notice 16
    BadCheck,        ///< MID0 check word: notice 16
    DecryptFailed,
};

struct TRLOpened_t {
    ETRLOpenResult eResult;
    uint16_t usPacketCounter = 0;
    /// Header and records, without the AES0 trailer.
    size_t unContentSize = 0;
    /// The word that failed: AES0 header word or trailer, OPEN reserved field.
    uint32_t unBadWord = 0;
};

/// Puts the mode's header in front of the records at [header size, unFill) and, in MID0 and
/// AES0, pads, checks or encrypts. Returns the wire size, or 0 when the engine failed.
size_t TRLSealDatagram(ETRLTransportMode eMode, std::span<std::byte> buffer, size_t unFill,
                       uint16_t usPacketCounter, uint32_t unWrapCount, uint32_t unSessionId,
                       TRLCrypt* pEngine);

/// Checks, and in AES0 decrypts in place, one received datagram.
TRLOpened_t TRLOpenDatagram(ETRLTransportMode eMode, std::span<std::byte> datagram,
                            uint32_t unSessionId, TRLCrypt* pEngine);

/// Hands each record after the header to pOnRecord, in an aligned copy, and skips filler
/// records. A record that claims more than 1024 bytes or more than is left ends the walk, which
/// then returns false (and logs it).
bool TRLWalkRecords(std::span<const std::byte> content, size_t unHeaderSize,
                    const std::function<void(const TRLRecord_t&)>& onRecord);
