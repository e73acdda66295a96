/*
 * Turns a buffer of records into a datagram of the chosen transport mode and back. Sealing and
 * opening both work in place: the sender leaves room for the header in front of its records, and
 * the receiver passes the opened content size and the mode's header size on to the record walk.
 * Nothing is kept between calls, so packet counter, wrap count, session ID and cipher engine come
 * from the caller.
 */
#include "tethra/driver_tethra/link/trlpacketformat.h"

#include "tethra/driver_tethra/link/trlcrypt.h"

#include "vrcore/log.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

ETRLTransportMode EncModeFromString(std::string_view svText) {
    std::string sLower(svText);
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::ranges::transform(sLower, sLower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (sLower.empty() || sLower == "open")
        return TRLTransportMode_Open;
    if (sLower == "id" || sLower.starts_with("mid"))
        return TRLTransportMode_Mid0;
    if (sLower.starts_with("aes"))
        return TRLTransportMode_Aes0;
    if (sLower.starts_with("auto")) {
        LogInfo("EncModeFromString is set to auto. Defaulting to open mode unless overridden.");
        return TRLTransportMode_Open;
    }
    return TRLTransportMode_Unknown;
}

const char* TransportModeTag(ETRLTransportMode eMode) {
    switch (eMode) {
    case TRLTransportMode_Open:
        return "OPEN";
    case TRLTransportMode_Mid0:
        return "MID0";
    case TRLTransportMode_Aes0:
        return "AES0";
    default:
        return nullptr;
    }
}

uint32_t TRLMid0CheckWord(std::span<const std::byte> datagram, uint32_t unSessionId) {
    // XOR of the session ID and all words. With ID 0x5A000001 and a single nonzero word 7 the
    // result is 0x5A000006; once that is stored in the datagram, the same sum gives 0.
    uint32_t unCheck = unSessionId;
    for (size_t unOffset = 0; unOffset < datagram.size(); unOffset += 4) {
        uint32_t unWord = 0;
        // A last piece of 1 to 3 bytes lands in a zeroed word, so it counts as if padded with
        // zeros.
        std::memcpy(&unWord, datagram.data() + unOffset,
                    std::min<size_t>(4, datagram.size() - unOffset));
        unCheck ^= unWord;
    }
    return unCheck;
}

size_t TRLSealDatagram(ETRLTransportMode eMode, std::span<std::byte> buffer, size_t unFill,
                       uint16_t usPacketCounter, uint32_t unWrapCount, uint32_t unSessionId,
                       TRLCrypt* pEngine) {
    if (eMode == TRLTransportMode_Open) {
        const TRLOpenHeader_t header{usPacketCounter, 0};
        std::memcpy(buffer.data(), &header, sizeof(header));
        return unFill;
    }
    TRLSealedHeader_t header{usPacketCounter, 0, 0};
    if (eMode == TRLTransportMode_Mid0) {
        // Rounds up to whole words: a fill of 1397 gives 1400, with three zero bytes added.
        const size_t unWire = (unFill + 3) / 4 * 4;
        std::memset(buffer.data() + unFill, 0, unWire - unFill);
        // The header goes in twice: the check word covers the header too, so its own field must be
        // 0 while the sum is made.
        std::memcpy(buffer.data(), &header, sizeof(header));
        header.unWord = TRLMid0CheckWord(buffer.first(unWire), unSessionId);
        std::memcpy(buffer.data(), &header, sizeof(header));
        return unWire;
    }
    // A fill of 1396 gives 1408: 1400 with the trailer, then up to the next multiple of 16.
    const size_t unWire = TRLAes0WireSize(unFill);
    if (!pEngine || unWire > buffer.size())
        return 0;
    // Wrap count 5 gives 0x02000005; higher bits of the count are masked off so that they can't
    // reach the identifier.
    header.unWord = (unWrapCount & 0xFFFFFF) | uint32_t{k_unTRLAes0Identifier} << 24;
    std::memcpy(buffer.data(), &header, sizeof(header));
    // Clears the block padding and the trailer together. It must come before encryption, since the
    // receiver tests the last four bytes after decrypting.
    std::memset(buffer.data() + unFill, 0, unWire - unFill);
    const auto nWire = static_cast<int32_t>(unWire);
    if (pEngine->Encrypt(buffer.data(), nWire, static_cast<int32_t>(buffer.size())) != nWire)
        return 0;
    return unWire;
}

TRLOpened_t TRLOpenDatagram(ETRLTransportMode eMode, std::span<std::byte> datagram,
                            uint32_t unSessionId, TRLCrypt* pEngine) {
    if (datagram.size() < TRLHeaderSize(eMode))
        return {ETRLOpenResult::TooShort};
    TRLOpened_t opened{ETRLOpenResult::Accepted, 0, datagram.size()};
    if (eMode == TRLTransportMode_Aes0) {
        // Together with the header size test this leaves at least 16 bytes, so the header and
        // trailer reads below stay inside the datagram.
        if (datagram.size() % TRLCrypt::k_unBlockSize != 0)
            return {ETRLOpenResult::NotBlockAligned};
        const auto nSize = static_cast<int32_t>(datagram.size());
        if (!pEngine || pEngine->Decrypt(datagram.data(), nSize, nSize) != nSize)
            return {ETRLOpenResult::DecryptFailed};
        TRLSealedHeader_t header;
        std::memcpy(&header, datagram.data(), sizeof(header));
        if (header.unWord >> 24 != k_unTRLAes0Identifier)
            return {ETRLOpenResult::WrongIdentifier, 0, 0, header.unWord};
        uint32_t unTrailer;
        std::memcpy(&unTrailer, datagram.data() + datagram.size() - sizeof(unTrailer),
                    sizeof(unTrailer));
        if (unTrailer != 0)
            return {ETRLOpenResult::BadTrailer, 0, 0, unTrailer};
        opened.usPacketCounter = header.usPacketCounter;
        // Only the four trailer bytes come off; up to 15 zero bytes of block padding remain in the
        // content.
        opened.unContentSize = datagram.size() - k_unTRLAes0TrailerSize;
        return opened;
    }
    TRLOpenHeader_t header;
    // The first four bytes are laid out alike in both header types, so this read serves MID0 as
    // well.
    std::memcpy(&header, datagram.data(), sizeof(header));
    if (eMode == TRLTransportMode_Mid0) {
        // The sum includes the stored check word, which cancels the rest when the ID and the bytes
        // match.
        if (TRLMid0CheckWord(datagram, unSessionId) != 0)
            return {ETRLOpenResult::BadCheck};
    } else if (header.usReserved != 0) {
        return {ETRLOpenResult::WrongIdentifier, 0, 0, header.usReserved};
    }
    opened.usPacketCounter = header.usPacketCounter;
    return opened;
}

bool TRLWalkRecords(std::span<const std::byte> content, size_t unHeaderSize,
                    const std::function<void(const TRLRecord_t&)>& onRecord) {
    // One record serves the whole walk. Bytes past usLength may be left from an earlier record,
    // and a callback that wants to keep the data must copy it.
    TRLRecord_t record;
    size_t unOffset = unHeaderSize;
    // The first test keeps the unsigned subtraction from wrapping. A rest too short for a record
    // header ends the walk without an error.
    while (content.size() > unOffset && content.size() - unOffset > sizeof(TRLRecordHeader_t) - 1) {
        const size_t unLeft = content.size() - unOffset;
        std::memcpy(&record.header, content.data() + unOffset, sizeof(record.header));
        const size_t unLength = record.header.usLength;
        // Filler is exempt because its payload is never read; a filler length past the end just
        // stops the loop.
        if (record.header.unClass != TRLRecordClass_Filler &&
            (unLength > k_unTRLMaxRecordPayload || unLength > unLeft - sizeof(record.header))) {
            LogInfo(
                "WARNING: Corrupt UDP packet went long (%zu size, %zu left, %zu total length)\n",
                sizeof(record.header) + unLength, unLeft, content.size());
            // Records ahead of the corrupt one have already been handed over, so false doesn't
            // mean that nothing was delivered.
            return false;
        }
        if (record.header.unClass != TRLRecordClass_Filler) {
            std::memcpy(record.payload, content.data() + unOffset + sizeof(record.header),
                        unLength);
            onRecord(record);
        }
        unOffset += sizeof(record.header) + unLength;
    }
    return true;
}
