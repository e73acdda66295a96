#pragma once

// The records in which the headset reports its tracking, hands and eyes, and those in which the
// PC answers with haptics. Little-endian on the wire, as on this machine. Several fields sit at
// odd offsets, so these structs are packed and filled by copying, never read through a cast
// pointer into a receive buffer.

#include "tethra/driver_tethra/link/trldevicerecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

/// Record types of the session messages that the devices read or send.
enum ETRLDeviceRecordType : uint8_t {
    TRLRecordType_Tracking = 1,
    TRLRecordType_EyeExpression = 17,
    TRLRecordType_Haptic = 22,
    TRLRecordType_Hand = 23,
};

/// Which device a hand wants: its controller or the tracked bare hand.
enum ETRLControllerKind : uint8_t {
    TRLControllerKind_Controller = 0,
    TRLControllerKind_HandTracking = 1,
};

/// N floats at any byte offset: read and written by copying, so that no reference to a misaligned
/// float is ever made.
template <size_t N>
class TRLUnalignedFloats {
public:
    /// One float in place.
    class Ref {
    public:
        explicit Ref(std::byte* pBytes) : m_pBytes(pBytes) {}
        operator float() const {
            float flValue;
            std::memcpy(&flValue, m_pBytes, sizeof(flValue));
            return flValue;
        }
        Ref& operator=(float flValue) {
            std::memcpy(m_pBytes, &flValue, sizeof(flValue));
            return *this;
        }

    private:
        std::byte* m_pBytes;
    };

    TRLUnalignedFloats() = default;

    float operator[](size_t unIndex) const { return Get()[unIndex]; }
    Ref operator[](size_t unIndex) { return Ref(m_bytes.data() + 4 * unIndex); }
    std::array<float, N> Get() const {
        std::array<float, N> values;
        std::memcpy(values.data(), m_bytes.data(), sizeof(values));
        return values;
    }
    operator std::array<float, N>() const { return Get(); }
    TRLUnalignedFloats& operator=(const std::array<float, N>& values) {
        std::memcpy(m_bytes.data(), values.data(), sizeof(values));
        return *this;
    }

private:
    std::array<std::byte, 4 * N> m_bytes;
};

#pragma pack(push, 1)

/// Buttons and axes of one hand inside the tracking record.
struct TRLHandInputBlock_t {
    uint64_t ulClickMask; ///< bit i: click component i
    uint64_t ulTouchMask; ///< bit i: touch component i
    uint8_t unWantedKind; ///< ETRLControllerKind
    std::array<int8_t, 11> axes;
};
static_assert(sizeof(TRLHandInputBlock_t) == 28);

/// The tracking record (type 1), from the record header on. Aligned, so that its poses are.
struct alignas(8) TRLTrackingRecord_t {
    static constexpr uint8_t k_unProtocolVersion = 10;
    /// The least record length (after the header) that holds every pose.
    static constexpr uint16_t k_usMinLength = 360;

    std::array<std::byte, 8> header;
    uint8_t unProtocolVersion;
    /// 0 for the first copy of a frame, higher for repeats.
    uint8_t unRepeat;
    uint8_t unWantedFEC;
    uint8_t unDroppedFrames;
    uint32_t unPeerClock; ///< the headset's clock estimate m, microseconds
    uint32_t unSendTime;  ///< headset clock, microseconds
    uint32_t unPoseTime;  ///< headset clock, microseconds
    uint32_t unFrameTime; ///< headset clock, microseconds
    uint32_t unFrameId;
    uint16_t usResetCounter;
    uint32_t unFeatureLevel; ///< unaligned
    std::array<std::byte, 8> reserved38;
    uint16_t usHeadsetButtons; ///< bit 0 system; bit 3 with bit 1 or 2 too
    std::array<TRLHandInputBlock_t, 2> hands;
    TRLPoseRecord_t headPose;
    std::array<TRLPoseRecord_t, 2> handPoses;
};
static_assert(sizeof(TRLTrackingRecord_t) == 368);
static_assert(alignof(TRLTrackingRecord_t) == 8);
static_assert(offsetof(TRLTrackingRecord_t, unPeerClock) == 12);
static_assert(offsetof(TRLTrackingRecord_t, unFrameId) == 28);
static_assert(offsetof(TRLTrackingRecord_t, usResetCounter) == 32);
static_assert(offsetof(TRLTrackingRecord_t, unFeatureLevel) == 34);
static_assert(offsetof(TRLTrackingRecord_t, usHeadsetButtons) == 46);
static_assert(offsetof(TRLTrackingRecord_t, hands) == 48);
static_assert(offsetof(TRLTrackingRecord_t, hands) + sizeof(TRLHandInputBlock_t) + 16 == 92);
static_assert(offsetof(TRLTrackingRecord_t, headPose) == 104);
static_assert(offsetof(TRLTrackingRecord_t, handPoses) == 192);

/// One hand's skeleton, gestures and poses (type 23).
struct TRLHandRecord_t {
    enum EHandByte : uint8_t {
        HandByte_Right = 1 << 0,
        HandByte_HasSkeleton = 1 << 1,
    };
    enum EGesture : uint16_t {
        Gesture_MiddlePinch = 1 << 1,
        Gesture_RingPinch = 1 << 2,
        Gesture_PinkyPinch = 1 << 3,
        Gesture_System = 1 << 4,
        Gesture_IndexPoint = 1 << 5,
    };

    std::array<std::byte, 8> header;
    std::array<std::byte, k_unTRLCompactSkeletonSize> skeleton;
    uint8_t unHandByte;
    uint16_t usGestures;
    TRLUnalignedFloats<3> tipPosition; ///< metres
    TRLUnalignedFloats<4> tipRotation; ///< w, x, y, z
    TRLUnalignedFloats<3> gripPosition;
    TRLUnalignedFloats<4> gripRotation;
};
static_assert(sizeof(TRLHandRecord_t) == 315);
static_assert(offsetof(TRLHandRecord_t, unHandByte) == 256);
static_assert(offsetof(TRLHandRecord_t, usGestures) == 257);
static_assert(offsetof(TRLHandRecord_t, tipPosition) == 259);
static_assert(offsetof(TRLHandRecord_t, gripRotation) == 299);

inline constexpr size_t k_unTRLExpressionWeights = 70;

/// The gaze and face of the wearer (type 17).
struct TRLEyeExpressionRecord_t {
    /// Face weights are read from this record version on, and with a face state of 2 or more.
    static constexpr uint8_t k_unFirstFaceVersion = 63;
    static constexpr uint8_t k_unFaceTracked = 2;

    std::array<std::byte, 8> header;
    TRLUnalignedFloats<3> gaze; ///< forward is -z
    uint8_t unFaceState;
    uint8_t unEyeValid; ///< 0: the whole record is ignored
    uint8_t unVersion;
    std::array<uint8_t, 2> reserved23;
    float flLowerFaceConfidence;
    float flUpperFaceConfidence;
    TRLUnalignedFloats<k_unTRLExpressionWeights> weights; ///< 0 to 1

    bool HasFace() const {
        return unVersion >= k_unFirstFaceVersion && unFaceState >= k_unFaceTracked;
    }
};
static_assert(sizeof(TRLEyeExpressionRecord_t) == 313);
static_assert(offsetof(TRLEyeExpressionRecord_t, unFaceState) == 20);
static_assert(offsetof(TRLEyeExpressionRecord_t, flLowerFaceConfidence) == 25);
static_assert(offsetof(TRLEyeExpressionRecord_t, weights) == 33);

/// One hand's vibration as it rides every outgoing session record.
struct TRLHapticPulse_t {
    uint8_t unSequence;   ///< low byte of the device's haptic counter
    uint8_t unAmplitude;  ///< 1 to 255, 0 for none
    uint16_t usFrequency; ///< half hertz
    uint16_t usDuration;  ///< 100 microseconds
};
static_assert(sizeof(TRLHapticPulse_t) == 6);

/// The part of a haptic record that the next one repeats.
struct TRLHapticRequest_t {
    float flFrequency;    ///< hertz
    float flDuration;     ///< seconds
    float flAmplitude;    ///< 0 to 1
    uint32_t unEventTime; ///< microseconds, the PC clock
    uint16_t usCounter;
    uint8_t unHand;
};
static_assert(sizeof(TRLHapticRequest_t) == 19);

/// The payload of a haptic record (type 22): this request and the one before it, of either hand.
struct TRLHapticRecordPayload_t {
    TRLHapticRequest_t current;
    TRLHapticRequest_t previous;
    uint8_t unZero;
};
static_assert(sizeof(TRLHapticRecordPayload_t) == 39);

#pragma pack(pop)

/// The playback and recording levels and mutes of both ends (value 35). From the headset the
/// first four bytes say which fields are valid; to it, which to apply.
struct AudioLevelRecord {
    uint8_t unPlaybackMuteValid;
    uint8_t unRecordingMuteValid;
    uint8_t unPlaybackLevelValid;
    uint8_t unRecordingLevelValid;
    uint8_t unPlaybackMuted;
    uint8_t unRecordingMuted;
    uint8_t unPlaybackSteps;
    uint8_t unPlaybackLevel; ///< 0 to steps - 1
    uint8_t unRecordingSteps;
    uint8_t unRecordingLevel;
};
static_assert(sizeof(AudioLevelRecord) == 10);

/// The record whole, or none when it is shorter than the layout. A longer record is cut.
template <class Record>
std::optional<Record> TRLReadDeviceRecord(std::span<const std::byte> record) {
    if (record.size() < sizeof(Record))
        return std::nullopt;
    Record value;
    std::memcpy(&value, record.data(), sizeof(Record));
    return value;
}

/// The tracking record, when it has the current protocol version and room for every pose.
std::optional<TRLTrackingRecord_t> TRLReadTrackingRecord(std::span<const std::byte> record);

/// The 6 bytes of a vibration, each value limited to its field.
TRLHapticPulse_t TRLMakeHapticPulse(uint8_t unSequence, float flDurationSeconds, float flFrequency,
                                    float flAmplitude);
