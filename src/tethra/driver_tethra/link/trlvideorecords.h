#pragma once

#include "tethra/driver_tethra/link/trlrecord.h"

#include <cstddef>
#include <cstdint>

/// Types of the video records (class 5) and of the headset's answers to them (class 4).
enum ETRLVideoRecordType : uint8_t {
    TRLVideoRecord_Metadata = 2, ///< Extra: the groups sent so far.
    TRLVideoRecord_Packet = 3,   ///< A data or parity packet; extra: its packet id.
};
enum ETRLFECControlType : uint8_t {
    TRLFECControl_RetransmitRequest = 5, ///< Payload: the wanted packet ids, 16 bits each.
    TRLFECControl_FrameAcknowledgement = 15,
};

/// How a frame is cut into packets. Data packet d carries the frame's bytes from d x 1024; each
/// stripe of 8 data packets has a P and a Q parity packet; 64 data packets make a group, sent
/// interleaved so that a burst loss hits different stripes.
namespace TRLFECLayout {
inline constexpr uint16_t k_unPacketBytes = 1024;
inline constexpr uint16_t k_unDataPerStripe = 8;
inline constexpr uint16_t k_unParityPerStripe = 2;
inline constexpr uint16_t k_unStripesPerGroup = 8;
inline constexpr uint16_t k_unDataPerGroup = k_unDataPerStripe * k_unStripesPerGroup;
inline constexpr uint16_t k_unParityPerGroup = k_unParityPerStripe * k_unStripesPerGroup;
inline constexpr uint16_t k_unWordBits = 8;
/// One packet is k_unWordBits coding packets of this size.
inline constexpr uint16_t k_unCodingPacketBytes = k_unPacketBytes / k_unWordBits;
inline constexpr uint16_t k_unMaxDataPackets = 2048;
inline constexpr uint16_t k_unMaxParityPackets =
    k_unMaxDataPackets / k_unDataPerStripe * k_unParityPerStripe;
/// Parity packet p has the id k_unFirstParityId + p; stripe s has P at 2s and Q at 2s + 1.
inline constexpr uint16_t k_unFirstParityId = k_unMaxDataPackets;
inline constexpr uint16_t k_unMaxPacketId = k_unFirstParityId + k_unMaxParityPackets - 1;
/// In a retransmit request: the frame's metadata record.
inline constexpr uint16_t k_unMetadataId = 0xFFFF;
inline constexpr uint32_t k_unMaxFrameBytes = uint32_t{k_unMaxDataPackets} * k_unPacketBytes;
/// The receiver's buffer limit when a frame's size is not yet known.
inline constexpr uint32_t k_unMaxExpectedFrameBytes = 0x400000;
inline constexpr uint32_t k_unFramesHeld = 16; ///< Sender and receiver slots: frame AND 15.
} // namespace TRLFECLayout

/// The frame description that the headset device builds for every frame and the encoder hands
/// on unchanged; the metadata record carries it to the headset. Zeroed each frame; little-endian.
struct TRLFrameDescription_t {
    /// One eye's foveation window: its corner and the size of the eye's region, in pixels.
    struct EyeWindow_t {
        int16_t sWindowX;
        int16_t sWindowY;
        int16_t sRegionWidth;
        int16_t sRegionHeight;
    };

    uint32_t unFrameIndex;
    float eyeZeroPose[3][4]; ///< Of the primary layer, row-major; identity until a frame set it.
    float homogeneousRow[4]; ///< (0, 0, 0, 1).
    float eyeProjection[2][4][4]; ///< Of the primary layer.
    uint32_t unSpatialEncodingMode;
    EyeWindow_t eyeWindows[2];
    uint8_t reservedAfterWindows[8];
    /// Microseconds on the session clock at which the frame is meant to be seen.
    uint32_t unTargetDisplayTime;
    /// Of the latest tracking record, as it stood when the previous frame ended.
    uint8_t unTrackingRepeat;
    /// Bit 0 always; any of bits 4 to 7 makes the metadata carry the whole description.
    uint8_t unFlags;
    uint16_t usEncoderWidth;
    uint16_t usEncoderHeight;
    uint16_t usEncodeWidth;
    uint16_t usEncodeHeight;
    uint16_t usSubFlags;
    uint8_t extendedTail[100]; ///< Zero; sent only when a flag above asks for it.
};
static_assert(sizeof(TRLFrameDescription_t) == 340);
static_assert(offsetof(TRLFrameDescription_t, eyeZeroPose) == 4);
static_assert(offsetof(TRLFrameDescription_t, eyeProjection) == 68);
static_assert(offsetof(TRLFrameDescription_t, unSpatialEncodingMode) == 196);
static_assert(offsetof(TRLFrameDescription_t, eyeWindows) == 200);
static_assert(offsetof(TRLFrameDescription_t, unTargetDisplayTime) == 224);
static_assert(offsetof(TRLFrameDescription_t, unFlags) == 229);
static_assert(offsetof(TRLFrameDescription_t, usSubFlags) == 238);
static_assert(offsetof(TRLFrameDescription_t, extendedTail) == 240);

/// The part of the description that every metadata record carries; the rest only on request.
inline constexpr uint16_t k_usFrameDescriptionShortSize = 240;
inline constexpr uint8_t k_unFrameDescriptionExtendedFlags = 0xF0;

/// The payload of a metadata record, sent before and after each group of a frame.
struct TRLFrameMetadata_t {
    uint32_t unSendStartTime; ///< Microseconds, low 32 bits.
    uint32_t unClockEstimate; ///< The session's estimate of the headset's clock.
    uint32_t unFrameBytes;
    uint8_t unAlwaysOne;
    uint8_t unLinkMetadataByte; ///< Given to the link's frame sender; 32 on data links.
    uint8_t reservedAfterLinkByte[2];
    uint32_t unAllOnes;
    uint8_t unCopiesSentBefore;
    uint8_t reservedAfterCopies;
    uint16_t usDescriptionSize; ///< 240 or 340; the headset reads the description by it.
    uint32_t unNine;
    uint32_t unZero;
    TRLFrameDescription_t description;
    /// Filled by the session before each send: the status body, at 40 + the description size
    /// within the record, so over the description's tail when the short size is in use.
    uint8_t sessionFill[644];
};
static_assert(sizeof(TRLFrameMetadata_t) == 1016);
static_assert(offsetof(TRLFrameMetadata_t, unLinkMetadataByte) == 13);
static_assert(offsetof(TRLFrameMetadata_t, unCopiesSentBefore) == 20);
static_assert(offsetof(TRLFrameMetadata_t, usDescriptionSize) == 22);
static_assert(offsetof(TRLFrameMetadata_t, description) == 32);
static_assert(offsetof(TRLFrameMetadata_t, sessionFill) == 372);
static_assert(sizeof(TRLFrameMetadata_t) <= k_unTRLMaxRecordPayload);

/// The payload of a frame acknowledgement (class 4, type 15). With the header's two numbers it
/// makes four (send id, headset time) pairs: the sequence and unTimeOfFirst, the extra field and
/// unTimeOfSecond, then the two pairs here, each present when the length reaches its send id.
/// The send id is the frame number.
struct TRLFrameAcknowledgement_t {
    uint32_t unTimeOfFirst;  ///< When the first pair's frame was shown (µs, headset clock).
    uint32_t unTimeOfSecond; ///< When the second pair's frame arrived whole.
    uint32_t unThirdSendId;
    uint32_t unTimeOfThird; ///< When the third pair's frame went to the decoder.
    uint32_t unFourthSendId;
    uint32_t unTimeOfFourth; ///< When the fourth pair's frame arrived whole.
};
static_assert(sizeof(TRLFrameAcknowledgement_t) == 24);
static_assert(offsetof(TRLFrameAcknowledgement_t, unThirdSendId) == 8);
static_assert(offsetof(TRLFrameAcknowledgement_t, unFourthSendId) == 16);
