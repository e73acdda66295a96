#pragma once

// What a HID node that is a Unix socket speaks, in place of the kernel's feature-report calls: one
// packet connection is one open handle; each request is one message and gets one answer.
//
// A request is its kind byte, its sequence number and its body; the answer is that sequence
// number and the answer's bytes. The kernel's call returns only with its own answer, but a handle
// that gave up waiting may find the answer of that request still coming: the number tells it
// apart from the answer to the request that it sends next.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace hidsocket {

/// Body: the report as the kernel takes it (report id first).
/// Answer: one byte, 0 when the device took the report.
inline constexpr uint8_t k_unSetFeature = 'S';
/// Body: the report id. Answer: the report (report id first), or nothing when the device has no
/// answer.
inline constexpr uint8_t k_unGetFeature = 'G';

/// The longest report, report id included.
inline constexpr size_t k_unMostReportBytes = 65;

/// Counted by each handle from 1; both ends are on one machine, so it goes in its own byte order.
using Sequence_t = uint32_t;
inline constexpr size_t k_unSequenceBytes = sizeof(Sequence_t);
/// A request's bytes before its body.
inline constexpr size_t k_unRequestHeaderBytes = 1 + k_unSequenceBytes;

inline void PutSequence(Sequence_t unSequence, std::span<uint8_t> bytes) {
    std::memcpy(bytes.data(), &unSequence, k_unSequenceBytes);
}

/// Nothing when the bytes are too few to hold one.
inline std::optional<Sequence_t> ReadSequence(std::span<const uint8_t> bytes) {
    if (bytes.size() < k_unSequenceBytes)
        return std::nullopt;
    Sequence_t unSequence;
    std::memcpy(&unSequence, bytes.data(), k_unSequenceBytes);
    return unSequence;
}

} // namespace hidsocket
