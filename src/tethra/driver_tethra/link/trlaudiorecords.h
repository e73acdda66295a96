#pragma once

#include "tethra/driver_tethra/link/trlrecord.h"

#include <cstddef>
#include <cstdint>

/// An audio record is a link record whose class says how it is protected; the header's type is
/// TRLAudioSubtype_Grouped for the grouped forms.
enum ETRLAudioRecordKind : uint8_t {
    TRLAudioRecord_Plain = TRLRecordClass_Audio,
    /// Records with sequence numbers 0 and 1 modulo 3 carry samples, 2 the XOR of the two.
    TRLAudioRecord_ParityGroups = TRLRecordClass_AudioParityGroups,
    /// As above; a partial record is sent at every capture pass, and the parity record's format
    /// word holds the shorter of the two lengths so that either can be rebuilt exactly.
    TRLAudioRecord_ParityGroupsExact = TRLRecordClass_AudioParityGroupsExact,
};
inline constexpr uint8_t k_unTRLAudioSubtypeGrouped = 16;
inline constexpr uint8_t k_unTRLAudioSubtypeFromServer = 0;
inline constexpr uint8_t k_unTRLAudioSubtypeFromClient = 8;
inline constexpr uint16_t k_usTRLAudioGroupLength = 3; ///< Two data records and their parity.

/// The format word of a data record: channels - 1 in bits 0-1, the sample rate / 10 above.
struct TRLAudioFormat {
    static constexpr uint16_t Pack(int32_t nChannels, int32_t nSampleRate) {
        return static_cast<uint16_t>((nChannels - 1) | (nSampleRate / 10) << 2);
    }
    static constexpr int32_t Channels(uint16_t usFormat) { return (usFormat & 3) + 1; }
    static constexpr int32_t SampleRate(uint16_t usFormat) { return (usFormat >> 2) * 10; }
};
static_assert(TRLAudioFormat::Pack(2, 48000) == 19201);

/// The audio view of the 8-byte record header; the samples follow, interleaved signed 16-bit.
struct TRLAudioHeader_t {
    uint8_t unKind;    ///< ETRLAudioRecordKind, the link's record class.
    uint8_t unSubtype; ///< The link's record type.
    uint16_t usSequence;
    uint16_t usLength; ///< At most 1024 bytes.
    /// TRLAudioFormat; in an exact parity record the shorter data length of its group.
    uint16_t usFormat;
};
static_assert(sizeof(TRLAudioHeader_t) == 8);
static_assert(sizeof(TRLAudioHeader_t) == sizeof(TRLRecordHeader_t));
static_assert(offsetof(TRLAudioHeader_t, usFormat) == offsetof(TRLRecordHeader_t, usExtra));

/// Bits of the audio mode word that each side publishes.
enum ETRLAudioModeBits : uint32_t {
    TRLAudioMode_ParityGroups = 1u << 0,
    TRLAudioMode_ParityGroupsExact = 1u << 1,
};

/// The headset's jitter buffer settings, sent once as a value; durations in milliseconds.
#pragma pack(push, 1)
struct TRLAudioJitterParams_t {
    uint8_t unEnabled;
    uint8_t unExtendedStatistics;
    uint8_t unResyncAfterLoss;
    int32_t durationsMs[6];
    int32_t nUnusedByReceiver;
    int32_t nCount;
    int32_t lateDurationsMs[3];
};
#pragma pack(pop)
static_assert(sizeof(TRLAudioJitterParams_t) == 47);
static_assert(offsetof(TRLAudioJitterParams_t, durationsMs) == 3);
static_assert(offsetof(TRLAudioJitterParams_t, nUnusedByReceiver) == 27);
static_assert(offsetof(TRLAudioJitterParams_t, nCount) == 31);
static_assert(offsetof(TRLAudioJitterParams_t, lateDurationsMs) == 35);

/// What the server sends.
inline constexpr TRLAudioJitterParams_t k_TRLAudioJitterParams = {
    .unEnabled = 1,
    .unExtendedStatistics = 1,
    .unResyncAfterLoss = 1,
    .durationsMs = {50, 25, 15, 20, 7, 500},
    .nUnusedByReceiver = 500,
    .nCount = 2,
    .lateDurationsMs = {50, 10, 5},
};
