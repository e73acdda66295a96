#pragma once

#include "tethra/driver_tethra/link/trlvideorecords.h"

#include <array>
#include <cstddef>
#include <span>

/// The RAID-6 erasure code of the frame transport: a stripe of 8 data packets of 1024 bytes gets
/// a P and a Q parity packet (Liber8tion, w = 8, coding packets of 128 bytes), from which any two
/// lost packets of the stripe are rebuilt. The schedules are made once; encoding and decoding
/// only read them, so one code serves every thread.
class TRLFECCode {
public:
    using DataPointers_t = std::array<std::byte*, TRLFECLayout::k_unDataPerStripe>;
    using ParityPointers_t = std::array<std::byte*, TRLFECLayout::k_unParityPerStripe>;

    TRLFECCode();
    ~TRLFECCode();
    TRLFECCode(const TRLFECCode&) = delete;
    TRLFECCode& operator=(const TRLFECCode&) = delete;

    /// Writes both parity packets of a stripe.
    void Encode(const DataPointers_t& data, const ParityPointers_t& parity) const;
    /// Rebuilds the packets listed in erasures (0-7 data, 8-9 parity; at most two) in place.
    /// 0 when rebuilt, else the code's error.
    int Decode(std::span<const int> erasures, const DataPointers_t& data,
               const ParityPointers_t& parity) const;

private:
    int* m_pBitMatrix = nullptr;
    int** m_ppSchedule = nullptr;
    int*** m_pppScheduleCache = nullptr;
};
