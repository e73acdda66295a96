#pragma once

// The records that the headset sends and the PC reads at fixed offsets: the tracking record
// (type 1), the eye and face record (type 17) and the hand record (type 23), all session
// messages; and the haptic record (type 22) that the PC sends back. Offsets count from the
// record's start, its 8-byte header included. Little-endian; several fields lie unaligned, so
// every field is copied in and out, never read through a cast pointer.

#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/values/trldevicerecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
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

/// The tracking record's protocol version that the PC takes.
inline constexpr uint8_t k_unTrackingVersion = 10;

/// One hand's buttons and axes inside the tracking record (28 bytes at 48 + 28 h).
struct HandInput_t {
    uint64_t ulClickMask = 0;
    uint64_t ulTouchMask = 0;
    /// 0 controller, 1 hand tracking.
    uint8_t unWantedKind = 0;
    std::array<int8_t, 11> axes{};
};

struct TrackingRecordFields_t {
    uint8_t unVersion = k_unTrackingVersion;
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

namespace tracking {
inline constexpr size_t k_unVersion = 8;
inline constexpr size_t k_unRepeat = 9;
inline constexpr size_t k_unWantedFEC = 10;
inline constexpr size_t k_unDroppedFrames = 11;
inline constexpr size_t k_unPeerClock = 12;
inline constexpr size_t k_unSendTime = 16;
inline constexpr size_t k_unPoseTime = 20;
inline constexpr size_t k_unFrameTime = 24;
inline constexpr size_t k_unFrameId = 28;
inline constexpr size_t k_unResetCounter = 32;
inline constexpr size_t k_unFeatureLevel = 34;
inline constexpr size_t k_unHeadsetButtons = 46;
inline constexpr size_t k_unHandInput = 48;
inline constexpr size_t k_unHandInputSize = 28;
inline constexpr size_t k_unHandWantedKind = 16;
inline constexpr size_t k_unHandAxes = 17;
inline constexpr size_t k_unPoses = 104;
/// Payload bytes before the values; the values fill the rest of the record.
inline constexpr size_t k_unFixedPayload = 360;
inline constexpr size_t k_unValues = 368;
} // namespace tracking

/// Writes the fields into a new tracking record with room for unValueBytes of values behind
/// them (at most 664); the caller fills those and keeps the length.
TRLRecordPtr MakeTrackingRecord(const TrackingRecordFields_t& fields, size_t unValueBytes);
/// The fields of a received tracking record; none when it is shorter than the fixed part.
std::optional<TrackingRecordFields_t> ReadTrackingRecord(const TRLRecord_t& record);

/// The eye and face record: gaze, states, confidences and 70 expression weights.
struct EyeExpressionFields_t {
    std::array<float, 3> gaze{0, 0, -1};
    uint8_t unFaceState = 0;
    uint8_t unEyeValid = 1;
    uint8_t unVersion = 63;
    float flLowerFaceConfidence = 0;
    float flUpperFaceConfidence = 0;
    std::array<float, 70> weights{};
};
namespace eyerecord {
inline constexpr size_t k_unGaze = 8;
inline constexpr size_t k_unFaceState = 20;
inline constexpr size_t k_unEyeValid = 21;
inline constexpr size_t k_unVersion = 22;
inline constexpr size_t k_unLowerFace = 25;
inline constexpr size_t k_unUpperFace = 29;
inline constexpr size_t k_unWeights = 33;
inline constexpr size_t k_unEnd = 313;
} // namespace eyerecord
TRLRecordPtr MakeEyeExpressionRecord(const EyeExpressionFields_t& fields);

/// One hand's skeleton, gestures and tip and grip poses.
struct HandRecordFields_t {
    std::array<std::byte, k_unTRLCompactSkeletonSize> skeleton{};
    uint8_t unHandByte = 0; ///< bit 0 right hand, bit 1 skeleton and gestures present
    uint16_t usGestures = 0;
    std::array<float, 3> tipPosition{};
    std::array<float, 4> tipRotation{1, 0, 0, 0};
    std::array<float, 3> gripPosition{};
    std::array<float, 4> gripRotation{1, 0, 0, 0};
};
namespace handrecord {
inline constexpr size_t k_unSkeleton = 8;
inline constexpr size_t k_unHandByte = 256;
inline constexpr size_t k_unGestures = 257;
inline constexpr size_t k_unTipPosition = 259;
inline constexpr size_t k_unTipRotation = 271;
inline constexpr size_t k_unGripPosition = 287;
inline constexpr size_t k_unGripRotation = 299;
inline constexpr size_t k_unEnd = 315;
} // namespace handrecord
TRLRecordPtr MakeHandRecord(const HandRecordFields_t& fields);

/// What the PC asks of the headset's vibration motor (payload 39 bytes).
struct HapticFields_t {
    float flFrequency = 0;
    float flDurationSeconds = 0;
    float flAmplitude = 0;
    uint32_t unEventTime = 0;
    uint16_t usCounter = 0;
    uint8_t unHand = 0;
};
inline constexpr size_t k_unHapticPayload = 39;
std::optional<HapticFields_t> ReadHapticRecord(const TRLRecord_t& record);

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
