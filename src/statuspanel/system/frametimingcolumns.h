#pragma once

#include "tandril/frametiming.h"

#include <array>
#include <cstdint>
#include <span>

/// One curve of the frame-timing graphs: a millisecond value of the compositor's frame record.
struct FrameTimingColumn_t {
    const char* pchName;
    uint8_t unRed, unGreen, unBlue; ///< Opaque.
    int32_t nFieldOffset;           ///< Of a float in vr::FrameTiming_t.
};

/// The curves in the order in which they are drawn, for every frame-timing view of the status app.
std::span<const FrameTimingColumn_t> GetFrameTimingColumns();

/// The column's value in that frame, in milliseconds.
float ReadFrameTimingColumn(const vr::FrameTiming_t& frame, const FrameTimingColumn_t& column);
