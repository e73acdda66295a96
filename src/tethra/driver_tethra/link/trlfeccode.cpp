/*
 * Wraps Jerasure's Liber8tion code for one stripe. The constructor derives an encoding schedule
 * and a cache of decoding schedules from one bit matrix; Encode runs the first, and Decode picks
 * from the second by the list of lost packets. Both work on the caller's packets in place and keep
 * nothing between calls.
 */
#include "tethra/driver_tethra/link/trlfeccode.h"

#include <jerasure.h>
#include <liberation.h>

#include <cstdlib>
#include <vector>

namespace {
constexpr int k_nData = TRLFECLayout::k_unDataPerStripe;
constexpr int k_nParity = TRLFECLayout::k_unParityPerStripe;
constexpr int k_nWordBits = TRLFECLayout::k_unWordBits;

// Jerasure takes mutable char pointers; the cast drops const from the pointer table alone, as the
// packet bytes were never const.
char** AsChars(std::byte* const* ppPackets) {
    return reinterpret_cast<char**>(const_cast<std::byte**>(ppPackets));
}
} // namespace

// Members are initialised in declaration order and both schedules need the matrix, so it must stay
// the first member.
TRLFECCode::TRLFECCode()
    : m_pBitMatrix(liber8tion_coding_bitmatrix(k_nData)),
      m_ppSchedule(
          jerasure_smart_bitmatrix_to_schedule(k_nData, k_nParity, k_nWordBits, m_pBitMatrix)),
      m_pppScheduleCache(
          jerasure_generate_schedule_cache(k_nData, k_nParity, k_nWordBits, m_pBitMatrix, 1)) {}

TRLFECCode::~TRLFECCode() {
    jerasure_free_schedule_cache(k_nData, k_nParity, m_pppScheduleCache);
    jerasure_free_schedule(m_ppSchedule);
    std::free(m_pBitMatrix);
}

void TRLFECCode::Encode(const DataPointers_t& data, const ParityPointers_t& parity) const {
    jerasure_schedule_encode(k_nData, k_nParity, k_nWordBits, m_ppSchedule, AsChars(data.data()),
                             AsChars(parity.data()), TRLFECLayout::k_unPacketBytes,
                             TRLFECLayout::k_unCodingPacketBytes);
}

int TRLFECCode::Decode(std::span<const int> erasures, const DataPointers_t& data,
                       const ParityPointers_t& parity) const {
    if (erasures.size() > static_cast<size_t>(k_nParity)) {
        return -1;
    }
    // Jerasure reads the list up to a -1, so {3, 9} is passed as {3, 9, -1}.
    std::vector<int> terminated(erasures.begin(), erasures.end());
    terminated.push_back(-1);
    return jerasure_schedule_decode_cache(k_nData, k_nParity, k_nWordBits, m_pppScheduleCache,
                                          terminated.data(), AsChars(data.data()),
                                          AsChars(parity.data()), TRLFECLayout::k_unPacketBytes,
                                          TRLFECLayout::k_unCodingPacketBytes);
}
