#pragma once

// The headset's side of the records whose layouts the devices read: what it keeps of its
// tracking state, and the records it makes of it.

#include "tethra/driver_tethra/devices/trldevicewire.h"
#include "tethra/driver_tethra/link/trldevicerecords.h"
#include "tethra/driver_tethra/link/trlrecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace tethraheadset {

enum EHeadsetRecordType : uint8_t {
    HeadsetRecord_Tracking = 1,
    HeadsetRecord_Statistics = 7,
    HeadsetRecord_HostInfoRequest = 10,
    HeadsetRecord_HostInfoReply = 11,
    HeadsetRecord_Values = 13,
    HeadsetRecord_EndOfSession = 14,
    HeadsetRecord_EyeExpression = 17,
    HeadsetRecord_ClientShutdown = 19,
    HeadsetRecord_EchoRequest = 20,
    HeadsetRecord_EchoReply = 21,
    HeadsetRecord_Haptic = 22,
    HeadsetRecord_Hand = 23,
};

/// One hand's buttons and axes, as the tracking record carries them.
struct HandInput_t {
    uint64_t ulClickMask = 0;
    uint64_t ulTouchMask = 0;
    /// 0 controller, 1 hand tracking.
    uint8_t unWantedKind = 0;
    std::array<int8_t, 11> axes{};
};

struct TrackingRecordFields_t {
    uint8_t unVersion = TRLTrackingRecord_t::k_unProtocolVersion;
    uint8_t unRepeat = 0;
    uint8_t unWantedFEC = 32;
    uint8_t unDroppedFrames = 0;
    uint32_t unPeerClock = 0; ///< m: the headset's clock estimate, microseconds
    uint32_t unSendTime = 0;  ///< headset clock, microseconds
    uint32_t unPoseTime = 0;  ///< headset clock
    uint32_t unFrameTime = 0; ///< headset clock
    uint32_t unFrameId = 0;
    uint16_t usResetCounter = 0;
    uint32_t unFeatureLevel = 0;
    uint8_t unHeadsetButtons = 0; ///< bit 0 system
    std::array<HandInput_t, 2> hands{};
    std::array<TRLPoseRecord_t, 3> poses{}; ///< headset, hand 0, hand 1
};

/// Room for values behind the tracking record's fixed part.
inline constexpr size_t k_unTrackingValueRoom =
    k_unTRLMaxRecordPayload - TRLTrackingRecord_t::k_usMinLength;

/// A tracking record of the fields with room for unValueBytes of values behind them (at most
/// k_unTrackingValueRoom); the caller fills those and sets the length.
TRLRecordPtr MakeTrackingRecord(const TrackingRecordFields_t& fields, size_t unValueBytes);

/// Gives the pose its state (ETRLPoseState) and the tracking result that a headset reports with
/// it: running for a valid pose, out of range for one that is only connected.
void SetPoseState(TRLPoseRecord_t& pose, uint8_t unState);

/// The record's header in front of a wire layout that starts with one, copied whole.
template <class Record>
TRLRecordPtr MakeDeviceRecord(uint8_t unType, const Record& layout) {
    TRLRecordPtr pRecord =
        TRLNewRecord(TRLRecordClass_Session, unType, 0, sizeof(Record) - sizeof(TRLRecordHeader_t));
    const TRLRecordHeader_t header = pRecord->header;
    std::memcpy(pRecord.get(), &layout, sizeof(Record));
    pRecord->header = header;
    return pRecord;
}

/// The PC's haptic request in a received record; none when the record is too short.
std::optional<TRLHapticRequest_t> ReadHapticRecord(const TRLRecord_t& record);

/// One statistic as both ends exchange them: a name of up to 20 bytes, a value, a time on the
/// sender's clock. The value follows the name unaligned.
#pragma pack(push, 4)
struct StatisticRecord_t {
    std::array<char, 20> name;
    double flValue;
    int32_t nTime;
};
#pragma pack(pop)
static_assert(sizeof(StatisticRecord_t) == 32);
static_assert(offsetof(StatisticRecord_t, flValue) == 20);
static_assert(offsetof(StatisticRecord_t, nTime) == 28);

} // namespace tethraheadset
