/*
 * Checks an incoming tracking record before its fields are used, and packs haptic values into
 * their small wire fields.
 */
#include "tethra/driver_tethra/devices/trldevicewire.h"

#include "tethra/driver_tethra/link/trlrecord.h"

#include <algorithm>
#include <cmath>

std::optional<TRLTrackingRecord_t> TRLReadTrackingRecord(std::span<const std::byte> record) {
    std::optional<TRLTrackingRecord_t> tracking = TRLReadDeviceRecord<TRLTrackingRecord_t>(record);
    if (!tracking)
        return std::nullopt;
    TRLRecordHeader_t header;
    std::memcpy(&header, tracking->header.data(), sizeof(header));
    // The length leaves out the 8 header bytes, so 360 matches the 368 bytes of the struct.
    if (tracking->unProtocolVersion != TRLTrackingRecord_t::k_unProtocolVersion ||
        header.usLength < TRLTrackingRecord_t::k_usMinLength)
        return std::nullopt;
    return tracking;
}

namespace {

/// value * scale towards zero, within 1 .. limit; 0 when the value is not above 0.
uint32_t Limited(float flValue, float flScale, uint32_t unLimit) {
    // Written as a negation so that NaN gives 0 too.
    if (!(flValue > 0))
        return 0;
    // Clamped before the cast, since converting an out-of-range value to an integer is undefined.
    const double flScaled =
        std::clamp(static_cast<double>(flValue) * flScale, 1.0, static_cast<double>(unLimit));
    return static_cast<uint32_t>(flScaled);
}

} // namespace

// Amplitude 0.5 becomes 127, 160 Hz becomes 320, and 10 s would be 100000 and is held at 65535.
TRLHapticPulse_t TRLMakeHapticPulse(uint8_t unSequence, float flDurationSeconds, float flFrequency,
                                    float flAmplitude) {
    return {
        .unSequence = unSequence,
        .unAmplitude = static_cast<uint8_t>(Limited(flAmplitude, 255, 255)),
        .usFrequency = static_cast<uint16_t>(Limited(flFrequency, 2, 65535)),
        .usDuration = static_cast<uint16_t>(Limited(flDurationSeconds, 10000, 65535)),
    };
}
