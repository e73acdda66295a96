#pragma once

// The status body that rides in every metadata record of a frame: the session server fills it
// before each send, the headset reads it by the record's description size.

#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

/// The 16 bytes at the start of the body, at payload 32 + the description size.
struct TRLStatusHead_t {
    static constexpr uint8_t k_unKind = 3;

    std::array<std::array<uint8_t, 6>, 2> handPulses; ///< Each hand's TRLHapticPulse_t.
    uint8_t unKind;                                   ///< Always k_unKind.
    uint8_t unStatisticsCount; ///< 32-byte statistics records after the head.
    uint8_t unDebugEventCount; ///< 8-byte debug events after them.
    uint8_t unValueBytes;      ///< Then a value-transport payload of this many bytes.
};
static_assert(sizeof(TRLStatusHead_t) == 16);
static_assert(offsetof(TRLStatusHead_t, unKind) == 12);

namespace TRLStatusLayout {
/// From the head's start, nothing of the body lies beyond this.
inline constexpr size_t k_unBodyLimit = 644;
inline constexpr size_t k_unStatisticsRecordBytes = 32;
inline constexpr size_t k_unMaxStatistics = 4;
inline constexpr size_t k_unDebugEventBytes = 8;
inline constexpr size_t k_unMaxDebugEvents = 12;
inline constexpr size_t k_unMaxValueBytes = 255;
static_assert(sizeof(TRLStatusHead_t) + k_unMaxStatistics * k_unStatisticsRecordBytes +
                  k_unMaxDebugEvents * k_unDebugEventBytes + k_unMaxValueBytes <=
              k_unBodyLimit);
} // namespace TRLStatusLayout

/// A metadata record's status body as the headset reads it: spans into the record.
struct TRLStatusBody_t {
    TRLStatusHead_t head;
    std::span<const std::byte> statistics; ///< unStatisticsCount records of 32 bytes.
    std::span<const std::byte> debugEvents;
    std::span<const std::byte> values;
};

/// The body of a received metadata record; none, with the reason, when its description size is
/// one the headset does not know, its head is not a status head, it counts more statistics or
/// events than a body holds or the record ends before its parts do. Within those counts a body
/// stays inside k_unBodyLimit.
std::optional<TRLStatusBody_t> TRLReadStatusBody(const TRLRecord_t& record,
                                                 std::string_view* psvReason = nullptr);
