#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

/// How the link treats a record: the first byte of every record on the wire.
enum ETRLRecordClass : uint8_t {
    TRLRecordClass_Filler = 0,
    TRLRecordClass_Acknowledgement = 1,
    TRLRecordClass_Reliable = 2,
    TRLRecordClass_Session = 3,
    TRLRecordClass_FECControl = 4,
    TRLRecordClass_Video = 5,
    TRLRecordClass_Audio = 6,
    TRLRecordClass_DebugText = 8,
    TRLRecordClass_HostInfoRequest = 9,
    TRLRecordClass_ReplyToSender = 10,
    TRLRecordClass_AudioParityGroups = 11,
    TRLRecordClass_AudioParityGroupsExact = 12,
};

/// The 8 bytes in front of every record; little-endian on the wire, as on this machine.
struct TRLRecordHeader_t {
    uint8_t unClass;
    uint8_t unType;
    /// Reliable number (class 2), acknowledged number (class 1), frame number (classes 4 and 5).
    uint16_t usSequence;
    /// Payload bytes after the header.
    uint16_t usLength;
    /// Packet id within a frame (class 5), else as the type defines.
    uint16_t usExtra;
};
static_assert(sizeof(TRLRecordHeader_t) == 8);
static_assert(offsetof(TRLRecordHeader_t, usLength) == 4);

inline constexpr size_t k_unTRLMaxRecordPayload = 1024;

/// A header and its payload in one block, as the session and the link hand records around.
struct TRLRecord_t {
    TRLRecordHeader_t header;
    std::byte payload[k_unTRLMaxRecordPayload];

    size_t WireSize() const { return sizeof(header) + header.usLength; }
    std::span<const std::byte> Wire() const {
        return {reinterpret_cast<const std::byte*>(this), WireSize()};
    }
    std::span<std::byte> Payload() { return {payload, header.usLength}; }
    std::span<const std::byte> Payload() const { return {payload, header.usLength}; }
};

struct TRLRecordFree_t {
    void operator()(TRLRecord_t* pRecord) const { std::free(pRecord); }
};
using TRLRecordPtr = std::unique_ptr<TRLRecord_t, TRLRecordFree_t>;

/// A zeroed record with room for unLength payload bytes (at most 1024; more gives none).
TRLRecordPtr TRLNewRecord(uint8_t unClass, uint8_t unType, uint16_t usSequence, uint16_t usLength);

/// A copy of header and payload, with room for exactly that.
TRLRecordPtr TRLCopyRecord(const TRLRecord_t& record);
