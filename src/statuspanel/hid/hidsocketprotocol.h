#pragma once

// What a HID node that is a Unix socket speaks, in place of the kernel's feature-report calls: one
// packet connection is one open handle; each request is one message and gets one answer.

#include <cstddef>
#include <cstdint>

namespace hidsocket {

/// Request: this byte, then the report as the kernel takes it (report id first).
/// Answer: one byte, 0 when the device took the report.
inline constexpr uint8_t k_unSetFeature = 'S';
/// Request: this byte and the report id. Answer: the report (report id first), or nothing when
/// the device has no answer.
inline constexpr uint8_t k_unGetFeature = 'G';

/// The longest report, report id included.
inline constexpr size_t k_unMostReportBytes = 65;

} // namespace hidsocket
