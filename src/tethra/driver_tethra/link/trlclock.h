#pragma once

#include <cstdint>

/// Microseconds of CLOCK_MONOTONIC, which every process on the machine reads alike.
int64_t TRLGetMicroseconds();

/// The low 32 bits, as the wire and the session's work items carry times. They wrap every 71
/// minutes, so two of them are compared only through TRLMicrosecondsBetween.
inline uint32_t TRLGetMicroseconds32() {
    return static_cast<uint32_t>(TRLGetMicroseconds());
}

/// unLater - unEarlier across a wrap of the 32-bit clock: subtracted unsigned, read signed, so a
/// time that lies before the other gives a negative difference.
constexpr int32_t TRLMicrosecondsBetween(uint32_t unEarlier, uint32_t unLater) {
    return static_cast<int32_t>(unLater - unEarlier);
}
